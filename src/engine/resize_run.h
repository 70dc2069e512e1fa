// One press of the start button: collect, then decode, size, stretch, encode
// and write every file.
#pragma once

#include "engine/bitmap.h"
#include "engine/file_collection.h"
#include "engine/image_codec.h"
#include "engine/messages.h"
#include "engine/run_settings.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fv {

// Told about a run's progress; asked once per file whether to stop.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void file_started(std::size_t /*index*/, std::size_t /*count*/, const std::string& /*path*/) {}
    virtual bool stop_requested() { return false; }
};

enum class RunOutcome {
    missing_length,     // fixed size without X or Y: nothing collected
    empty_folder_name,  // new-folder mode would write over the sources
    no_files,
    completed,
    stopped,  // the observer asked to stop between two files
};

struct RunMessage {
    std::string_view text;
    std::string_view caption;
};

// The message a finished run shows (empty for a stopped run).
RunMessage outcome_message(RunOutcome outcome, Language language);

// The engine's long-lived part: the two rasters, one instance of every codec
// and the file list, kept from run to run. Failures are thrown as fv::Error
// and end the run at the file where they happen; results written before stay.
class ResizeRun {
public:
    explicit ResizeRun(const CodecTable& codecs, const CodecContext& context = {});

    // What the start button does: refuse incomplete settings, empty the file
    // list, then run.
    RunOutcome start(const RunSettings& settings, RunObserver* observer = nullptr);

    // The run itself, on whatever the file list holds after collecting.
    RunOutcome Umwandeln(const RunSettings& settings, RunObserver* observer = nullptr);

    const FileList& file_list() const { return files_; }

private:
    struct LoadedCodec {
        std::vector<std::string_view> extensions;
        std::unique_ptr<ImageCodec> codec;
    };

    ImageCodec* codec_for(const std::string& path) const;
    void convert(const RunSettings& settings, const std::string& entry);

    std::vector<LoadedCodec> codecs_;
    TBitmap source_;
    TBitmap target_;
    FileList files_;
};

}  // namespace fv
