#include "run/resize_run.h"

#include "messages/failures.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/folder_search.h"
#include "platform/make_directory.h"
#include "platform/result_record.h"
#include "run/file_job.h"
#include "run/name_pattern.h"
#include "run/ordered_scheduler.h"
#include "run/output_paths.h"
#include "run/pixel_pool.h"
#include "run/result_writer.h"
#include "run/size_geometry.h"

#include <algorithm>
#include <ctime>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fv {

namespace {

// Threads beside the one that writes the results; none when one file at a
// time is asked for.
unsigned worker_count(const RunControl& control, std::size_t files)
{
    const unsigned jobs = control.jobs != 0 ? control.jobs : std::max(1u, std::thread::hardware_concurrency());
    const auto workers = static_cast<unsigned>(std::min<std::size_t>(jobs, files));
    return workers > 1 ? workers : 0;
}

// An earlier run's results lie where this run writes its own (in the new
// folders, with sub-folders included, or beside the sources under the
// prefix): a file that carries the record of a result is no source, or every
// run would shrink the last one's results again. Going by the record and not
// by the name, an original in a folder named like the result folder stays a
// source. A result named by the user is one again: it was asked for.
void leave_out_own_results(FileList& files)
{
    ResultRecords records;
    std::erase_if(files, [&](const FileEntry& file) { return !file.named && records.is_result(file.path); });
}

// For each entry and size, the earlier result of the same name (a.heic and
// a.jpg when every result is a JPEG), or nothing: the later one must not
// replace the earlier one's result. Names that hold a result's size are
// known only once it is decoded; the writer compares those.
struct EarlierResult {
    std::string source;  // empty: none
    std::string output;
};
using EarlierResults = std::vector<std::vector<EarlierResult>>;

EarlierResults earlier_with_same_result(const Naming& naming, std::string_view result_format,
                                        const std::vector<LabelledSize>& sizes, const FileList& files,
                                        Language language)
{
    EarlierResults earlier(files.size(), std::vector<EarlierResult>(sizes.size()));
    if (names_result_size(naming.name_pattern))
        return earlier;
    std::unordered_map<std::string, std::string> owner;
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            std::string output = output_path(naming, result_format, files[i].path, {sizes[k].label, {}}, language);
            const auto [first, inserted] = owner.emplace(output, files[i].path);
            if (!inserted)
                earlier[i][k] = {first->second, std::move(output)};
        }
    }
    return earlier;
}

// A result that exists, is one of ours, can be read, holds something and is
// not older than its source. A file of the user's at a result's name is
// never current: the run meets it, and says so, instead of counting it done.
bool result_is_current(const std::string& source, const std::string& result, ResultRecords& records)
{
    if (!records.is_result(result))
        return false;
    struct stat source_info {}, result_info {};
    if (::stat(source.c_str(), &source_info) != 0 || ::stat(result.c_str(), &result_info) != 0)
        return false;
    // What a killed run or a full disk may have left is no result to keep.
    if (!S_ISREG(result_info.st_mode) || result_info.st_size == 0)
        return false;
    const int readable = ::open(result.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (readable < 0)
        return false;
    ::close(readable);
    const timespec& made = result_info.st_mtim;
    const timespec& changed = source_info.st_mtim;
    return made.tv_sec > changed.tv_sec || (made.tv_sec == changed.tv_sec && made.tv_nsec >= changed.tv_nsec);
}

// The file sizes, so that the largest file within reach goes first.
std::vector<std::uintmax_t> file_sizes(const FileList& files)
{
    std::vector<std::uintmax_t> sizes;
    sizes.reserve(files.size());
    for (const FileEntry& file : files) {
        std::error_code unknown;
        const std::uintmax_t size = std::filesystem::file_size(file.path, unknown);
        sizes.push_back(unknown ? 0 : size);
    }
    return sizes;
}

FileFailure failure_of(const std::string& path, const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        return {path, error};
    } catch (const std::bad_alloc&) {
        return {path, Error(EngineFailure::out_of_memory)};
    } catch (const std::exception& other) {
        return {path, Error(std::error_code(), other.what())};
    }
}

// The folders the sources were named by: the source folder, each folder of
// a selection, and the folder of each file of it.
std::vector<std::string> named_folders(const Selection& selection)
{
    if (selection.sources.empty())
        return {selection.source_folder};
    std::vector<std::string> folders;
    for (const std::string& source : selection.sources) {
        if (source.empty())
            continue;
        std::string folder = directory_exists(source) ? source : directory_part(source);
        folders.push_back(folder.empty() ? std::string("./") : std::move(folder));
    }
    return folders;
}

bool is_folder(const std::string& path, const FileIdentity& identity)
{
    FileIdentity other;
    return file_identity(path.empty() ? "." : path, other) && other == identity;
}

// The output folder inside the sources' tree (~/Bilder/klein with -r
// ~/Bilder) is no source: found by what it is on disk, however it was
// reached, so a second run takes none of the first one's results.
void leave_out_output_folder(FileList& files, const FileIdentity& output)
{
    std::unordered_map<std::string, bool> inside;
    std::function<bool(const std::string&)> is_inside = [&](const std::string& folder) -> bool {
        if (folder.empty() || folder == "/")
            return false;
        if (const auto known = inside.find(folder); known != inside.end())
            return known->second;
        const std::string parent = directory_part(folder.substr(0, folder.size() - 1));
        const bool result = is_folder(folder, output) || is_inside(parent);
        return inside[folder] = result;
    };
    std::erase_if(files, [&](const FileEntry& file) { return is_inside(directory_part(file.path)); });
}

// The output folder with every parent it lacks, writable, before any result
// is made: one that cannot be made fails naming the folder in the way (a
// file of its name), and nothing is written.
std::optional<FileFailure> make_output_folder(const std::string& folder)
{
    std::size_t from = 0;
    while (from < folder.size()) {
        const std::size_t slash = folder.find('/', from);
        const std::size_t end = slash == std::string::npos ? folder.size() : slash;
        const std::string part = folder.substr(0, end);
        from = end + 1;
        if (part.empty() || directory_exists(part))
            continue;
        try {
            make_directory(part);
        } catch (const Error& error) {
            // Another run may have made it a moment ago.
            if (!directory_exists(part))
                return FileFailure{part, error};
        }
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return FileFailure{folder, system_failure(errno)};
    return std::nullopt;
}

// The naming with the pattern results are named by: the settings' own, or
// with several sizes the default that tells them apart. One size without a
// pattern keeps the source's name.
Naming naming_in_use(const Naming& naming, std::size_t size_count)
{
    Naming in_use = naming;
    if (in_use.name_pattern.empty() && size_count > 1)
        in_use.name_pattern = default_name_pattern(size_count);
    return in_use;
}

}  // namespace

std::string named_failure_text(const FileFailure& failure, Language language)
{
    const std::string text = failure_text(failure.error, language);
    // A text that already names the path (the format of a file that cannot
    // be read) says it once. A bare word is no proof: "a" is in "Not a JPEG file".
    const bool named =
        failure.path.find_first_of("/.") != std::string::npos && text.find(failure.path) != std::string::npos;
    return error_report_text(named ? text : failure.path + ": " + text);
}

std::string remark_line(const FileRemark& remark, Language language)
{
    const std::string_view text =
        remark.remark == Remark::read_in_part ? read_in_part_text(language) : one_frame_text(language);
    return error_report_text(remark.path + ": " + std::string(text));
}

std::string results_summary(const ResultTotals& totals, const Naming& naming, Language language)
{
    if (totals.count == 0)
        return {};
    const bool into_output_folder = naming.output_mode == OutputMode::output_folder;
    return results_summary_text(language, totals.count, totals.source_bytes, totals.result_bytes,
                                naming.output_mode == OutputMode::prefix,
                                into_output_folder ? naming.output_folder : naming.name_text, naming.replace);
}

RunMessage outcome_message(RunOutcome outcome, Language language, std::size_t up_to_date, std::size_t resized)
{
    switch (outcome) {
    case RunOutcome::missing_length:
        return {std::string(message_text(language, MessageKey::no_length_text)),
                std::string(message_text(language, MessageKey::no_length_caption))};
    case RunOutcome::empty_folder_name:
        return {std::string(empty_folder_name_text(language)),
                std::string(message_text(language, MessageKey::no_length_caption))};
    case RunOutcome::folder_name_not_plain:
        return {std::string(folder_name_not_plain_text(language)),
                std::string(message_text(language, MessageKey::no_length_caption))};
    case RunOutcome::replace_refused:
        return {std::string(replace_with_update_text(language)),
                std::string(message_text(language, MessageKey::no_length_caption))};
    case RunOutcome::replace_needs_one_size:
        return {std::string(replace_with_sizes_text(language)),
                std::string(message_text(language, MessageKey::no_length_caption))};
    case RunOutcome::output_folder_is_source:
        return {std::string(output_folder_is_source_text(language)),
                std::string(message_text(language, MessageKey::no_length_caption))};
    case RunOutcome::no_files:
        return {std::string(message_text(language, MessageKey::no_files_text)),
                std::string(message_text(language, MessageKey::no_files_caption))};
    case RunOutcome::completed:
        // Not "all" when some were left as they were.
        return {up_to_date > 0 ? resized_and_current_text(language, resized, up_to_date)
                               : std::string(message_text(language, MessageKey::completion_text)),
                std::string(message_text(language, MessageKey::completion_caption))};
    case RunOutcome::stopped:
        return {std::string(cancelled_text(language)), std::string(cancelled_caption(language))};
    case RunOutcome::completed_with_failures:
        return {std::string(failures_text(language)) + skipped_text(language, up_to_date),
                std::string(failures_caption(language))};
    case RunOutcome::up_to_date:
        return {std::string(up_to_date_text(language)), std::string(message_text(language, MessageKey::completion_caption))};
    }
    return {};
}

ResizeRun::ResizeRun(const FormatTable& codecs, const CodecContext& context) : table_(codecs)
{
    for (const FormatRow& row : table_)
        codecs_.push_back(row.create(context));
}

RunOutcome ResizeRun::start(const RunSettings& settings, RunObserver* observer)
{
    const std::vector<LabelledSize> sizes = result_sizes(settings);
    for (const LabelledSize& size : sizes) {
        if (const auto* lengths = std::get_if<Lengths>(&size.size); lengths && !lengths->width && !lengths->height)
            return RunOutcome::missing_length;
    }
    // Each result takes its source's place: one result of each, by its source's name.
    if (settings.replace && settings.update)
        return RunOutcome::replace_refused;
    if (settings.replace && (sizes.size() > 1 || !settings.name_pattern.empty()))
        return RunOutcome::replace_needs_one_size;
    // The folder name or prefix goes unused when the results replace their
    // sources or go into a folder of the user's.
    const bool into_output_folder = !settings.replace && settings.output_mode == OutputMode::output_folder;
    if (into_output_folder && settings.output_folder.empty())
        return RunOutcome::output_folder_is_source;
    if (!settings.replace && settings.output_mode == OutputMode::new_folder && settings.name_text.empty())
        return RunOutcome::empty_folder_name;
    if (!settings.replace && !into_output_folder && !is_plain_name(settings.name_text))
        return RunOutcome::folder_name_not_plain;
    // A pattern, or a size's label, that would put results outside their folder fails before anything.
    if (!settings.name_pattern.empty())
        check_name_pattern(settings.name_pattern, settings.language);
    for (const LabelledSize& size : sizes)
        check_size_label(size.label, settings.language);
    files_.clear();
    failures_.clear();
    up_to_date_ = 0;
    ended_by_.reset();
    return Umwandeln(settings, observer);
}

RunOutcome ResizeRun::Umwandeln(const RunSettings& settings, RunObserver* observer)
{
    timespec started {};
    ::clock_gettime(CLOCK_REALTIME, &started);
    const std::vector<CollectionMask> masks = collection_masks(table_, settings.types);
    const bool into_output_folder = !settings.replace && settings.output_mode == OutputMode::output_folder;
    std::string source_base;
    std::optional<FileIdentity> output_identity;
    if (into_output_folder) {
        const std::vector<std::string> folders = named_folders(settings);
        source_base = common_folder(folders);
        if (FileIdentity identity; file_identity(settings.output_folder, identity)) {
            // Results into a folder of the sources would lie among them, or on them.
            if (std::any_of(folders.begin(), folders.end(), [&](const std::string& f) { return is_folder(f, identity); }))
                return RunOutcome::output_folder_is_source;
            output_identity = identity;
        }
    }
    if (settings.sources.empty())
        DateiSuche(settings.source_folder, settings.include_subfolders, masks, files_, settings.follow_links);
    else
        collect_selection(settings.sources, settings.include_subfolders, masks, table_, files_,
                          settings.follow_links);
    leave_out_own_results(files_);
    if (output_identity)
        leave_out_output_folder(files_, *output_identity);
    const std::vector<LabelledSize> sizes = result_sizes(settings);
    Naming naming = naming_in_use(settings, sizes.size());
    naming.source_base = source_base;
    // Every file collected is an original, also one that update leaves alone.
    ResultWriter writer(settings, naming, files_, started);
    EarlierResults earlier = earlier_with_same_result(naming, settings.result_format, sizes, files_, settings.language);
    if (settings.update) {
        // A file whose result name another one has is never up to date, nor
        // one whose names wait for its results' sizes: it fails or is made again.
        ResultRecords records;
        const auto current = [&](std::size_t i) {
            if (names_result_size(naming.name_pattern))
                return false;
            for (std::size_t k = 0; k < sizes.size(); ++k) {
                const std::string result =
                    output_path(naming, settings.result_format, files_[i].path, {sizes[k].label, {}}, settings.language);
                if (!earlier[i][k].source.empty() || !result_is_current(files_[i].path, result, records))
                    return false;
            }
            return true;
        };
        std::size_t kept = 0;
        for (std::size_t i = 0; i < files_.size(); ++i) {
            if (current(i))
                continue;
            if (kept != i) {
                files_[kept] = std::move(files_[i]);
                earlier[kept] = std::move(earlier[i]);
            }
            ++kept;
        }
        up_to_date_ = files_.size() - kept;
        files_.resize(kept);
        earlier.resize(kept);
    }
    if (files_.empty())
        return up_to_date_ > 0 ? RunOutcome::up_to_date : RunOutcome::no_files;

    std::optional<std::size_t> result_row;
    if (!settings.result_format.empty()) {
        result_row = format_named(table_, settings.result_format, false);
        if (!result_row || !table_[*result_row].holds.written)
            throw unreadable_format("." + settings.result_format);
    }
    if (into_output_folder) {
        if (std::optional<FileFailure> failure = make_output_folder(settings.output_folder)) {
            ended_by_ = std::move(failure);
            throw Error(ended_by_->error.cause(), ended_by_->path + ": " + ended_by_->error.what());
        }
    }
    std::vector<SizeChoice> choices;
    for (const LabelledSize& size : sizes)
        choices.push_back(size.size);
    const std::size_t count = files_.size();
    PixelPool pixels(pixel_limit(settings));
    std::vector<std::vector<PreparedResult>> results(count);
    const std::vector<std::uintmax_t> file_bytes = file_sizes(files_);
    OrderedScheduler scheduler(
        file_bytes, worker_count(settings, count),
        [&](std::size_t i) {
            const std::string& path = files_[i].path;
            const auto taken = [&](std::size_t k) { return !earlier[i][k].source.empty(); };
            // A file whose every result name is taken is not even decoded.
            const bool all_taken = std::all_of(earlier[i].begin(), earlier[i].end(),
                                               [](const EarlierResult& e) { return !e.source.empty(); });
            if (!all_taken) {
                // Read once, without waiting on what is no file: by what the
                // file is, and written in the format its name says.
                const std::optional<std::size_t> named = files_[i].codec;
                const std::optional<std::size_t> written = result_row ? result_row : named;
                ResultEncoder encoder;
                if (written && table_[*written].holds.written)
                    encoder = {codecs_[*written].get(), table_[*written].holds};
                try {
                    FileBytes file = read_source(path);
                    const std::optional<std::size_t> found = codec_for_content(table_, file, named);
                    const ImageCodec* reader = found ? codecs_[*found].get() : named ? codecs_[*named].get() : nullptr;
                    results[i] = prepare_results(path, std::move(file), reader, encoder, settings, choices, pixels);
                } catch (...) {
                    results[i] = std::vector<PreparedResult>(sizes.size());
                    for (PreparedResult& result : results[i])
                        result.failure = std::current_exception();
                }
            } else {
                results[i].resize(sizes.size());
            }
            for (std::size_t k = 0; k < sizes.size(); ++k) {
                if (taken(k)) {
                    results[i][k] = PreparedResult();
                    results[i][k].failure = std::make_exception_ptr(
                        result_name_taken(path, earlier[i][k].source, earlier[i][k].output));
                }
            }
        },
        [&] { pixels.cancel(); });
    const std::function<bool()> stop_requested = [observer] { return observer && observer->stop_requested(); };

    for (std::size_t i = 0; i < count; ++i) {
        const std::string& path = files_[i].path;
        if (observer)
            observer->file_started(i, count, path);
        if (!scheduler.take(i, stop_requested) || stop_requested())
            return RunOutcome::stopped;
        const std::vector<PreparedResult> prepared = std::move(results[i]);
        // The file's results are written in the order of their sizes; the
        // totals count the file once, with all its results' bytes.
        std::uint64_t written_bytes = 0;
        bool written = false, in_part = false, one_frame = false;
        for (std::size_t k = 0; k < prepared.size(); ++k) {
            if (k > 0 && stop_requested())
                return RunOutcome::stopped;
            try {
                writer.commit(path, prepared[k], sizes[k].label);
                written_bytes += prepared[k].bytes.size();
                written = true;
                in_part = in_part || prepared[k].read_in_part;
                one_frame = one_frame || prepared[k].one_frame_of_animation;
            } catch (...) {
                if (!settings.keep_going) {
                    ended_by_ = failure_of(path, std::current_exception());
                    throw;
                }
                failures_.push_back(failure_of(path, std::current_exception()));
                if (observer)
                    observer->file_failed(i, count, failures_.back());
            }
        }
        if (observer && written) {
            observer->result_written(i, file_bytes[i], written_bytes);
            if (in_part)
                observer->file_remarked(i, count, {path, Remark::read_in_part});
            if (one_frame)
                observer->file_remarked(i, count, {path, Remark::one_frame});
            observer->file_finished(i, count, path);
        }
    }
    return failures_.empty() ? RunOutcome::completed : RunOutcome::completed_with_failures;
}

}  // namespace fv
