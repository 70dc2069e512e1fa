// One press of the start button: collect, then decode, size, stretch, encode
// and write every file, on every core, with the results of a run that did
// one file after the other.
#pragma once

#include "codec/image_codec.h"
#include "messages/messages.h"
#include "platform/errors.h"
#include "run/file_collection.h"
#include "run/run_settings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fv {

// A file that failed, with its failure: its cause and what its text names.
struct FileFailure {
    std::string path;
    Error error;
};

// What a face tells after the run of a file whose results were written:
// they show something other than the whole source.
enum class Remark : std::uint8_t {
    read_in_part,  // it ended before its last pixel, and what it lacks was filled in
    one_frame,     // an animation, of which a result in a still format holds the first frame
};

struct FileRemark {
    std::string path;
    Remark remark;
    friend bool operator==(const FileRemark&, const FileRemark&) = default;
};

// Told about a run's progress. Every call comes from the thread that called
// ResizeRun::start, the one that writes the results, in list order; an
// observer that feeds a window must hand the news over to the window's thread.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // The run now waits for this file's result.
    virtual void file_started(std::size_t /*index*/, std::size_t /*count*/, const std::string& /*path*/) {}
    // This file's result is written.
    virtual void file_finished(std::size_t /*index*/, std::size_t /*count*/, const std::string& /*path*/) {}
    // This file's result is written: source_bytes is the source's size,
    // result_bytes the result's. Comes just before file_finished.
    virtual void result_written(std::size_t /*index*/, std::uint64_t /*source_bytes*/, std::uint64_t /*result_bytes*/) {}
    // This file's results are written, but show something other than the
    // whole source; once for each remark. Comes just before file_finished.
    virtual void file_remarked(std::size_t /*index*/, std::size_t /*count*/, const FileRemark& /*remark*/) {}
    // With keep_going: this file failed and was skipped.
    virtual void file_failed(std::size_t /*index*/, std::size_t /*count*/, const FileFailure& /*failure*/) {}
    // Asked before each result is written and while a result is awaited; true
    // ends the run with what is written so far.
    virtual bool stop_requested() { return false; }
};

enum class RunOutcome {
    missing_length,     // fixed size without X or Y: nothing collected
    empty_folder_name,  // new-folder mode would write over the sources
    folder_name_not_plain,  // a folder name or prefix with "/", or "." or "..": nothing collected
    no_files,
    completed,
    stopped,  // the observer asked to stop
    completed_with_failures,  // keep_going skipped files that failed
    up_to_date,  // with update, every result was there already
    replace_refused,  // replacing the originals together with update: nothing collected
    replace_needs_one_size,  // replacing the originals with several sizes or a name pattern: nothing collected
    output_folder_is_source,  // the output folder is a folder of the sources, or none is named: nothing collected
};

struct RunMessage {
    std::string text;
    std::string caption;
};

// The message a finished run shows; up_to_date counts the files that update
// skipped because their results were there already, resized those written.
RunMessage outcome_message(RunOutcome outcome, Language language, std::size_t up_to_date = 0,
                           std::size_t resized = 0);

// A failure as every face shows it in its language, naming its file: "PATH:
// TEXT." (failure_text, only with error_report_text's dot), or the text alone
// when it names the path already.
std::string named_failure_text(const FileFailure& failure, Language language);

// A remark as every face lists it after the run: "PATH: read only in part,
// the rest filled in."
std::string remark_line(const FileRemark& remark, Language language);

// What a run's results came to, summed from RunObserver::result_written.
struct ResultTotals {
    std::size_t count = 0;
    std::uint64_t source_bytes = 0;
    std::uint64_t result_bytes = 0;
    void add(std::uint64_t source, std::uint64_t result)
    {
        ++count;
        source_bytes += source;
        result_bytes += result;
    }
};

// "12 images, 48.3 MB → 6.1 MB, in the folder "Neu"" for the way results are
// named; nothing when no result was written.
std::string results_summary(const ResultTotals& totals, const Naming& naming, Language language);

// The codecs and the file list of the last run. Failures are thrown as
// fv::Error (or what a codec throws) and end the run at the first file in
// list order that fails: every file before it has its whole result, none
// after it has anything, and its message is the one a run of one file after
// the other would give. With keep_going a failing file is skipped instead,
// and the run goes on.
class ResizeRun {
public:
    explicit ResizeRun(const FormatTable& codecs, const CodecContext& context = {});

    // What the start button does: refuse incomplete or unsafe settings, empty
    // the file list, then run. Blocks until the run ends.
    RunOutcome start(const RunSettings& settings, RunObserver* observer = nullptr);

    // The files the last run worked on.
    const FileList& file_list() const { return files_; }
    // The files the last run skipped after they failed, in list order.
    const std::vector<FileFailure>& failures() const { return failures_; }
    // How many files the last run left alone because their results were up to date.
    std::size_t up_to_date() const { return up_to_date_; }
    // Without keep_going, the file whose failure ended the last run (and was
    // thrown); nothing when no file failed.
    const std::optional<FileFailure>& ended_by() const { return ended_by_; }

private:
    RunOutcome Umwandeln(const RunSettings& settings, RunObserver* observer);

    FormatTable table_;
    std::vector<std::unique_ptr<const ImageCodec>> codecs_;  // one per row of table_
    FileList files_;
    std::vector<FileFailure> failures_;
    std::size_t up_to_date_ = 0;
    std::optional<FileFailure> ended_by_;
};

}  // namespace fv
