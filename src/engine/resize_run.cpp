#include "engine/resize_run.h"

#include "engine/exif.h"
#include "engine/halftone_stretch.h"
#include "engine/orientation.h"
#include "engine/output_paths.h"
#include "engine/size_rules.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/folder_search.h"
#include "platform/make_directory.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <unordered_map>

namespace fv {

namespace {

std::string lower_case(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A result must never replace the file it was made from, whatever the name
// text or a link makes of the output path.
void refuse_own_source(const std::string& entry, const std::string& output, Language language)
{
    FileIdentity source, result;
    if (file_identity(entry, source) && file_identity(output, result) && source == result)
        throw Error(overwrites_source_text(language, output));
}

unsigned worker_count(const RunSettings& settings, std::size_t files)
{
    unsigned jobs = settings.jobs != 0 ? settings.jobs : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(jobs, files));
}

constexpr std::size_t no_entry = static_cast<std::size_t>(-1);

// For each entry, the last entry before it whose result is written over it
// (with sub-folders, an earlier run's result is collected too): its decode
// must wait until that result is written, as it would one file at a time.
std::vector<std::size_t> overwritten_by(const RunSettings& settings, const FileList& files)
{
    std::vector<std::size_t> writer(files.size(), no_entry);
    std::unordered_map<std::string, std::size_t> last_writer;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (const auto found = last_writer.find(files[i]); found != last_writer.end())
            writer[i] = found->second;
        last_writer[output_path(settings, files[i])] = i;
    }
    return writer;
}

std::string failure_text(const std::exception& failure)
{
    return dynamic_cast<const std::bad_alloc*>(&failure) != nullptr ? "Out of memory" : failure.what();
}

}  // namespace

// The pixels of the files in work. One picture may take at most the limit,
// and the pictures in work together too: a file's first reservation waits
// until the others leave room. Later reservations of a file that already
// holds pixels do not wait, since the files it would wait for may be waiting
// for it; the limit per picture still bounds them.
class ResizeRun::PixelPool {
public:
    PixelPool(const RunSettings& settings)
        : limit_(static_cast<std::int64_t>(settings.max_megapixels) * 1'000'000), language_(settings.language)
    {
    }

    // Wakes every waiting reservation with a failure; the run is ending.
    void cancel()
    {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        freed_.notify_all();
    }

    // What one file takes, given back when its work ends.
    class Share final : public PixelBudget {
    public:
        explicit Share(PixelPool& pool) : pool_(pool) {}
        ~Share() { pool_.release(taken_); }
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

        void reserve(std::int64_t width, std::int64_t height) override
        {
            const std::int64_t room = pool_.limit_ - taken_;
            if (width < 0 || height < 0 || (width != 0 && height > room / width))
                throw Error(too_many_pixels_text(pool_.language_, width, height, pool_.limit_));
            pool_.take(width * height, taken_ == 0);
            taken_ += width * height;
        }

    private:
        PixelPool& pool_;
        std::int64_t taken_ = 0;
    };

private:
    void take(std::int64_t pixels, bool wait)
    {
        std::unique_lock lock(mutex_);
        if (wait)
            freed_.wait(lock, [&] { return cancelled_ || in_use_ == 0 || pixels <= limit_ - in_use_; });
        if (cancelled_)
            throw Error(std::string(cancelled_text(language_)));
        in_use_ += pixels;
    }

    void release(std::int64_t pixels)
    {
        if (pixels == 0)
            return;
        {
            std::lock_guard lock(mutex_);
            in_use_ -= pixels;
        }
        freed_.notify_all();
    }

    const std::int64_t limit_;
    const Language language_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::int64_t in_use_ = 0;
    bool cancelled_ = false;
};

RunMessage outcome_message(RunOutcome outcome, Language language)
{
    switch (outcome) {
    case RunOutcome::missing_length:
        return {message_text(language, MessageKey::no_length_text), message_text(language, MessageKey::no_length_caption)};
    case RunOutcome::empty_folder_name:
        return {empty_folder_name_text(language), message_text(language, MessageKey::no_length_caption)};
    case RunOutcome::no_files:
        return {message_text(language, MessageKey::no_files_text), message_text(language, MessageKey::no_files_caption)};
    case RunOutcome::completed:
        return {message_text(language, MessageKey::completion_text),
                message_text(language, MessageKey::completion_caption)};
    case RunOutcome::stopped:
        return {cancelled_text(language), cancelled_caption(language)};
    case RunOutcome::completed_with_failures:
        return {failures_text(language), failures_caption(language)};
    }
    return {};
}

// One entry's work up to its commit: the encoded file, or the failure with
// the step it came from, so the commit can raise it where a run of one file
// after the other would have.
struct ResizeRun::Result {
    std::vector<std::uint8_t> bytes;
    std::exception_ptr failure;
    bool failed_encoding = false;
};

// Threads that prepare entries ahead of the commit, never more than a few
// ahead of it so that memory stays bounded: at most one picture per worker
// in work, and a few encoded results waiting for their turn. Within that
// reach the largest file goes first, so that a large file near the end of
// the list does not leave the other cores idle while it alone is worked on.
class ResizeRun::Workers {
public:
    Workers(const ResizeRun& run, const RunSettings& settings, PixelPool& pixels, unsigned count)
        : run_(run), settings_(settings), pixels_(pixels), results_(run.files_.size()),
          overwritten_by_(overwritten_by(settings, run.files_)), sizes_(file_sizes(run.files_)),
          taken_(run.files_.size(), false), look_ahead_(2 * count + 2)
    {
        threads_.reserve(count);
        try {
            for (unsigned i = 0; i < count; ++i)
                threads_.emplace_back([this] { work(); });
        } catch (...) {
            stop();
            throw;
        }
    }
    ~Workers() { stop(); }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Waits for entry index, asking observer meanwhile whether to give up;
    // nullopt when it did.
    std::optional<Result> take(std::size_t index, RunObserver* observer)
    {
        std::unique_lock lock(mutex_);
        committing_ = index;
        changed_.notify_all();
        while (!results_[index]) {
            if (observer) {
                lock.unlock();
                const bool stop = observer->stop_requested();
                lock.lock();
                if (stop)
                    return std::nullopt;
                changed_.wait_for(lock, std::chrono::milliseconds(50));
            } else {
                changed_.wait(lock);
            }
        }
        Result result = std::move(*results_[index]);
        results_[index].reset();
        return result;
    }

private:
    void work()
    {
        for (;;) {
            std::size_t index = no_entry;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    index = pick();
                    return stopping_ || index != no_entry || untaken_ == 0;
                });
                if (stopping_ || index == no_entry)
                    return;
                taken_[index] = true;
                --untaken_;
            }
            Result result = run_.prepare(settings_, run_.files_[index], pixels_);
            std::lock_guard lock(mutex_);
            results_[index] = std::move(result);
            changed_.notify_all();
        }
    }

    // The largest entry within reach that no worker has and whose source no
    // earlier result still has to be written over.
    std::size_t pick() const
    {
        std::size_t best = no_entry;
        const std::size_t end = std::min(results_.size(), committing_ + look_ahead_);
        for (std::size_t i = committing_; i < end; ++i) {
            const std::size_t writer = overwritten_by_[i];
            if (taken_[i] || (writer != no_entry && writer >= committing_))
                continue;
            if (best == no_entry || sizes_[i] > sizes_[best])
                best = i;
        }
        return best;
    }

    static std::vector<std::uintmax_t> file_sizes(const FileList& files)
    {
        std::vector<std::uintmax_t> sizes;
        sizes.reserve(files.size());
        for (const std::string& file : files) {
            std::error_code unknown;
            const std::uintmax_t size = std::filesystem::file_size(file, unknown);
            sizes.push_back(unknown ? 0 : size);
        }
        return sizes;
    }

    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        pixels_.cancel();
        for (std::thread& thread : threads_)
            thread.join();
    }

    const ResizeRun& run_;
    const RunSettings& settings_;
    PixelPool& pixels_;
    std::vector<std::optional<Result>> results_;
    const std::vector<std::size_t> overwritten_by_;
    const std::vector<std::uintmax_t> sizes_;
    std::vector<bool> taken_;
    std::size_t untaken_ = taken_.size();
    const std::size_t look_ahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t committing_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

ResizeRun::ResizeRun(const CodecTable& codecs, const CodecContext& context) : table_(codecs)
{
    for (const CodecRow& row : table_)
        codecs_.push_back(row.create(context));
}

RunOutcome ResizeRun::start(const RunSettings& settings, RunObserver* observer)
{
    if (settings.fixed_size && !settings.x_on && !settings.y_on)
        return RunOutcome::missing_length;
    if (settings.output_mode == OutputMode::new_folder && settings.name_text.empty())
        return RunOutcome::empty_folder_name;
    files_.clear();
    failures_.clear();
    return Umwandeln(settings, observer);
}

RunOutcome ResizeRun::Umwandeln(const RunSettings& settings, RunObserver* observer)
{
    DateiSuche(settings.source_folder, settings.include_subfolders, collection_masks(table_, settings.types), files_);
    if (files_.empty())
        return RunOutcome::no_files;

    const unsigned jobs = worker_count(settings, files_.size());
    PixelPool pixels(settings);
    std::optional<Workers> workers;
    if (jobs > 1)
        workers.emplace(*this, settings, pixels, jobs);
    const std::size_t count = files_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (observer)
            observer->file_started(i, count, files_[i]);
        std::optional<Result> result;
        if (workers)
            result = workers->take(i, observer);
        else if (!observer || !observer->stop_requested())
            result = prepare(settings, files_[i], pixels);
        if (!result || (observer && observer->stop_requested()))
            return RunOutcome::stopped;
        try {
            commit(settings, files_[i], *result);
        } catch (const std::exception& failure) {
            if (!settings.keep_going)
                throw;
            failures_.push_back({files_[i], failure_text(failure)});
            if (observer)
                observer->file_failed(i, count, files_[i], failures_.back().message);
            continue;
        }
        if (observer)
            observer->file_finished(i, count, files_[i]);
    }
    return failures_.empty() ? RunOutcome::completed : RunOutcome::completed_with_failures;
}

// The collection's masks come from the same table, so every entry has a row.
const ImageCodec& ResizeRun::codec_for(const std::string& path) const
{
    // Letter case is ignored, so IMG_1.JPG is resized like img_1.jpg.
    const std::string extension = lower_case(extension_part(path));
    std::size_t row = 0;
    while (row + 1 < table_.size() &&
           std::find(table_[row].extensions.begin(), table_[row].extensions.end(), extension) ==
               table_[row].extensions.end())
        ++row;
    return *codecs_[row];
}

ResizeRun::Result ResizeRun::prepare(const RunSettings& settings, const std::string& entry, PixelPool& pixels) const
{
    Result result;
    const ImageCodec& codec = codec_for(entry);
    try {
        PixelPool::Share share(pixels);
        TBitmap target;
        SourceInfo source;
        if (settings.auto_orient) {
            // Sized as the picture is seen: the whole picture first, to learn
            // its orientation; the turn is done on the result, the smaller one.
            DecodedImage decoded = codec.decode(entry, share);
            const int orientation = exif_orientation(decoded.source.metadata.exif);
            const bool turned = swaps_sides(orientation);
            const std::int32_t width = decoded.raster.width(), height = decoded.raster.height();
            const TargetSize size = target_size(settings, turned ? height : width, turned ? width : height);
            target.allocate(PixelFormat::bits24, turned ? size.height : size.width, turned ? size.width : size.height);
            halftone_stretch(decoded.raster, target);
            target = upright(target, orientation);
            source = std::move(decoded.source);
        } else {
            const StretchRequest request{
                [&](std::int32_t width, std::int32_t height) { return target_size(settings, width, height); },
                settings.fast};
            source = codec.decode_stretched(entry, share, request, target);
        }
        source.metadata = metadata_for_result(source.metadata, settings, target.width(), target.height());
        result.failed_encoding = true;
        ByteSink sink;
        codec.encode(target, source, sink);
        result.bytes = sink.take();
    } catch (...) {
        result.failure = std::current_exception();
    }
    return result;
}

void ResizeRun::commit(const RunSettings& settings, const std::string& entry, Result& result) const
{
    if (settings.output_mode == OutputMode::new_folder) {
        const std::string folder = new_folder_path(entry, settings.name_text);
        // Another entry of the same folder may have made it a moment ago.
        if (!directory_exists(folder)) {
            try {
                make_directory(folder);
            } catch (const Error&) {
                if (!directory_exists(folder))
                    throw;
            }
        }
    }
    if (result.failure && !result.failed_encoding)
        std::rethrow_exception(result.failure);
    const std::string output = output_path(settings, entry);
    refuse_own_source(entry, output, settings.language);
    if (result.failure)
        std::rethrow_exception(result.failure);
    write_file_atomically(output, result.bytes);
    if (settings.keep_times)
        copy_file_times(entry, output);
}

}  // namespace fv
