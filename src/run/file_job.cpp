#include "run/file_job.h"

#include "messages/failures.h"
#include "metadata/srgb_conversion.h"
#include "pixels/halftone_stretch.h"
#include "pixels/orientation.h"
#include "pixels/row_sinks.h"
#include "platform/file_io.h"
#include "run/size_geometry.h"
#include "run/size_rules.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>

namespace fv {

namespace {

constexpr Rgb white{255, 255, 255};

// A picture or result of more pixels than one file may take is refused
// before anything of it is allocated.
void check_size(const RunSettings& settings, std::int64_t width, std::int64_t height)
{
    const std::int64_t limit = pixel_limit(settings);
    if (width < 0 || height < 0 || (width != 0 && height > limit / width))
        throw picture_too_large(width, height, limit);
}

// What reading a picture takes beside its results, as the pool holds it:
// the picture (twice when it is read whole before it can be turned) and the
// reader's own buffers, these at most what passes the limit.
std::int64_t reading_pixels(const RunSettings& settings, const ImageHeader& header)
{
    const std::int64_t picture = std::int64_t{header.width} * header.height;
    return (header.orientation_follows_pixels ? 2 : 1) * picture +
           std::clamp<std::int64_t>(header.buffer_pixels, 0, pixel_limit(settings) + 1);
}

// A picture larger than one file may take is refused, and so is one whose
// reading takes more beyond its rows (a library's own buffers): the picture
// and those buffers together.
void check_picture(const RunSettings& settings, const ImageHeader& header)
{
    check_size(settings, header.width, header.height);
    const std::int64_t limit = pixel_limit(settings);
    const std::int64_t cost = reading_pixels(settings, header);
    if (cost > limit)
        throw picture_too_costly(header.width, header.height, cost, limit);
}

// A result larger than one file may take, or than its format can hold, is
// refused before the picture is decoded.
void check_result(const RunSettings& settings, TargetSize size, std::int32_t max_side)
{
    check_size(settings, size.width, size.height);
    if (size.width > max_side || size.height > max_side)
        throw result_side_too_long(size.width, size.height, max_side);
}

// The smallest shrink that leaves at least twice the target's size: a
// decoder's coarse scaling aliases fine detail, and the area average over two
// or more of its pixels keeps the result within a level or so of the full
// decode's (shrinking to just the target's size measured 2.5 levels on photos).
int shrink_for(const ImageHeader& header, TargetSize target)
{
    for (int shrink = header.max_shrink; shrink > 1; shrink /= 2) {
        if (shrunk_side(header.width, shrink) >= 2 * std::int64_t{target.width} &&
            shrunk_side(header.height, shrink) >= 2 * std::int64_t{target.height})
            return shrink;
    }
    return 1;
}

// Reads every row of the picture at shrink into sink. Rows with alpha are
// laid over the background unless keep_alpha, which hands them on as they are.
void read_rows(ImageReader& reader, int shrink, RowSink& sink, bool keep_alpha)
{
    const ImageHeader& header = reader.header();
    if (header.layout == RowLayout::bgr || keep_alpha) {
        reader.read(shrink, sink);
    } else {
        BackgroundBlend blend(shrunk_side(header.width, shrink), header.background.value_or(white), sink);
        reader.read(shrink, blend);
    }
}

// Rows of a picture without pixels: there are none to keep.
class NoRows final : public RowSink {
public:
    std::uint8_t* next_row() noexcept override { return &scratch_; }
    void add_row(const std::uint8_t*) noexcept override {}

private:
    std::uint8_t scratch_ = 0;
};

// The whole picture stretched onto each target at once, each the part of
// its whole scaled picture that parts say, its rows read once (32 bits when
// the targets keep alpha). A picture without pixels leaves them white.
void stretch_onto(ImageReader& reader, int shrink, std::span<TBitmap> targets, std::span<const StretchPart> parts)
{
    const ImageHeader& header = reader.header();
    if (header.width == 0 || header.height == 0) {
        NoRows none;
        reader.read(shrink, none);
        for (TBitmap& target : targets)
            halftone_stretch(TBitmap(), target);
        return;
    }
    const std::int32_t width = shrunk_side(header.width, shrink), height = shrunk_side(header.height, shrink);
    std::vector<std::unique_ptr<RowStretch>> stretches;
    std::vector<RowSink*> sinks;
    for (std::size_t k = 0; k < targets.size(); ++k) {
        stretches.push_back(std::make_unique<RowStretch>(width, height, targets[k], parts[k]));
        sinks.push_back(stretches.back().get());
    }
    const bool keep_alpha = targets.front().transparent();
    if (sinks.size() == 1)
        return read_rows(reader, shrink, *sinks.front(), keep_alpha);
    RowFanOut each(static_cast<std::size_t>(width) * (keep_alpha ? 4 : 3), std::move(sinks));
    read_rows(reader, shrink, each, keep_alpha);
}

// The whole picture in a raster at full size: laid over its background, or
// with its alpha with keep_alpha.
TBitmap read_whole(ImageReader& reader, bool keep_alpha, int shrink = 1)
{
    const ImageHeader& header = reader.header();
    if (header.width == 0 || header.height == 0) {
        NoRows none;
        reader.read(shrink, none);
        return {};
    }
    RasterRows whole(shrunk_side(header.width, shrink), shrunk_side(header.height, shrink),
                     keep_alpha ? header.layout : RowLayout::bgr);
    read_rows(reader, shrink, whole, keep_alpha);
    return whole.take();
}

// A raster for the result: 32 bits with its transparent flag when it keeps alpha.
TBitmap result_raster(TargetSize size, bool keep_alpha)
{
    TBitmap target;
    target.allocate(keep_alpha ? PixelFormat::bits32 : PixelFormat::bits24, size.width, size.height);
    target.set_transparent(keep_alpha);
    return target;
}

// A picture already read whole, handed on as a reader's rows.
class WholePicture final : public ImageReader {
public:
    explicit WholePicture(const TBitmap& picture) : picture_(picture)
    {
        header_.width = picture.width();
        header_.height = picture.height();
        header_.layout = picture.pixel_format() == PixelFormat::bits32 ? RowLayout::bgra : RowLayout::bgr;
    }
    const ImageHeader& header() const noexcept override { return header_; }
    void read(int, RowSink& rows) override
    {
        for (std::int32_t y = 0; y < picture_.height(); ++y)
            rows.add_row(picture_.row(y));
    }

private:
    const TBitmap& picture_;
    ImageHeader header_;
};

// The result's size as its pixels are stored: the settings' size of the
// picture as seen with this orientation, its sides swapped back.
TargetSize stored_size(const RunSettings& settings, const ImageHeader& header, int orientation)
{
    const bool turned = swaps_sides(orientation);
    const TargetSize seen =
        target_size(settings, turned ? header.height : header.width, turned ? header.width : header.height);
    return turned ? TargetSize{seen.height, seen.width} : seen;
}

// The part of a result of stored size that the settings keep, in its stored
// pixels: all of it, or for a fill the box around the centre as it is seen.
CropRect stored_part(const RunSettings& settings, TargetSize stored, int orientation)
{
    const bool turned = swaps_sides(orientation);
    const TargetSize seen = turned ? TargetSize{stored.height, stored.width} : stored;
    return stored_crop(kept_part(settings, seen), stored, orientation);
}

std::int64_t pixels_of(TargetSize size) { return std::int64_t{size.width} * size.height; }

// A result's bytes at a quality: one picture, or every frame of an animation.
using QualityEncode = std::function<std::vector<std::uint8_t>(int quality)>;

// The lowest quality a result is tried at before it is refused as too large.
constexpr int lowest_quality = 5;

// The result at the settings' quality or, under a size limit, at the highest
// quality up to it whose file fits: one encode when that quality fits, else
// a bisection that ends with a quality that fits next to one that does not,
// eight encodes at most. A result that cannot fit fails.
std::vector<std::uint8_t> encoded_result(const QualityEncode& encode_at, bool lossy, const RunSettings& settings,
                                         const std::string& path)
{
    std::vector<std::uint8_t> best = encode_at(settings.quality);
    if (settings.max_size == 0 || best.size() <= settings.max_size)
        return best;
    std::uint64_t smallest = best.size();
    if (lossy) {
        best.clear();
        int fits = lowest_quality - 1, fails = settings.quality;  // fits is a quality that fits once best holds it
        while (fails - fits > 1) {
            const int quality = fits + (fails - fits) / 2;
            std::vector<std::uint8_t> bytes = encode_at(quality);
            smallest = std::min<std::uint64_t>(smallest, bytes.size());
            if (bytes.size() <= settings.max_size) {
                fits = quality;
                best = std::move(bytes);
            } else {
                fails = quality;
            }
        }
        if (fits >= lowest_quality)
            return best;
    }
    throw result_too_large(path, settings.max_size, smallest);
}

// The pixels a result of these settings takes while it is made, checked
// against what one file may take and what its format holds. A fill is cut
// to its box as it is scaled: only the part kept is ever made, of a whole
// scaled picture of any side the stretch takes.
std::int64_t checked_result_pixels(const RunSettings& settings, const ImageHeader& header, std::int32_t max_side)
{
    // An orientation that follows the pixels is known only once they are
    // read: the result is allowed for either way round.
    const bool settled = !header.orientation_follows_pixels;
    const TargetSize as_said = stored_size(settings, header, orientation_of(header));
    const TargetSize other_way = settled ? as_said : stored_size(settings, header, 6);
    std::int64_t result_pixels = 0;
    for (const auto& [scaled, orientation] : {std::pair(as_said, orientation_of(header)), std::pair(other_way, 6)}) {
        const CropRect part = stored_part(settings, scaled, settled ? orientation_of(header) : orientation);
        // The size rules stop a side at the largest 32-bit number: a fill
        // scaled beyond it would be cut from a picture of another shape.
        constexpr std::int32_t beyond = std::numeric_limits<std::int32_t>::max();
        if (const auto* fill = std::get_if<Fill>(&settings.size);
            fill != nullptr && (scaled.width >= beyond || scaled.height >= beyond))
            throw fill_too_uneven(header.width, header.height, fill->width, fill->height);
        check_result(settings, {part.width, part.height}, max_side);
        result_pixels = std::max(result_pixels, pixels_of({part.width, part.height}));
    }
    return result_pixels;
}

// The results of rows (the file's or a picture read whole) at each of the
// settings' sizes of the picture header tells, cut and turned as they say,
// from one reading of the rows: with fast, at the shrink the largest allows.
std::vector<TBitmap> sized_results(ImageReader& rows, const ImageHeader& header,
                                   std::span<const RunSettings* const> sizes, int orientation, bool keep_alpha,
                                   ResultTurn turn)
{
    std::vector<TargetSize> stored;
    std::vector<StretchPart> parts;
    std::vector<TBitmap> results;
    int shrink = rows.header().max_shrink;
    bool shrinks = false;
    for (const RunSettings* settings : sizes) {
        stored.push_back(stored_size(*settings, header, orientation));
        const CropRect part = stored_part(*settings, stored.back(), orientation);
        parts.push_back({stored.back().width, stored.back().height, part.left, part.top});
        results.push_back(result_raster({part.width, part.height}, keep_alpha));
        if (settings->fast && !results.back().empty()) {
            shrink = std::min(shrink, shrink_for(rows.header(), stored.back()));
            shrinks = true;
        }
    }
    stretch_onto(rows, shrinks ? shrink : 1, results, parts);
    if (turn == ResultTurn::upright && orientation != 1) {
        for (TBitmap& result : results)
            result = upright(result, orientation);
    }
    return results;
}

// What one file takes of the pool while its results are made, in pixels of
// four bytes: every result throughout; beside them the picture with its
// reader's buffers while it is read, then the encoder's own working memory.
struct FileCost {
    std::int64_t results = 0;
    std::int64_t reading = 0;
    std::int64_t encoding = 0;

    std::int64_t while_read() const { return results + std::max(reading, encoding); }
    std::int64_t while_encoded() const { return results + encoding; }
};

// A file whose results take more than the limit together with it is refused
// before it is decoded, so that no file takes more of the pool than there is.
void check_cost(const RunSettings& settings, const ImageHeader& header, const FileCost& cost)
{
    const std::int64_t limit = pixel_limit(settings);
    if (cost.while_read() > limit)
        throw results_too_costly(header.width, header.height, cost.while_read(), limit);
}

// The pictures of an opened file at each of sizes, from one reading of its
// rows. An orientation that follows the pixels in the file is known only
// once they are read: the whole picture is read first then. Otherwise the
// rows go straight into the stretches, and the turn is made on the results,
// the smaller ones.
std::vector<TBitmap> read_sized(ImageReader& reader, std::span<const RunSettings* const> sizes, bool keep_alpha,
                                ResultTurn turn)
{
    const ImageHeader& header = reader.header();
    keep_alpha = keep_alpha && header.layout == RowLayout::bgra;
    const bool settled = !header.orientation_follows_pixels;
    const TBitmap whole = settled ? TBitmap() : read_whole(reader, keep_alpha);
    WholePicture whole_rows(whole);
    ImageReader& rows = settled ? reader : whole_rows;
    return sized_results(rows, reader.header(), sizes, orientation_of(reader.header()), keep_alpha, turn);
}

}  // namespace

TBitmap resized_picture(ImageReader& reader, const RunSettings& settings, PixelPool& pixels, bool keep_alpha,
                        std::int32_t max_side, ResultTurn turn)
{
    const ImageHeader& header = reader.header();
    check_picture(settings, header);
    const FileCost cost{checked_result_pixels(settings, header, max_side), reading_pixels(settings, header), 0};
    check_cost(settings, header, cost);
    const PixelPool::Share share(pixels, cost.while_read());
    const RunSettings* const size[] = {&settings};
    return std::move(read_sized(reader, size, keep_alpha, turn).front());
}

TBitmap whole_picture(ImageReader& reader) { return read_whole(reader, false); }

namespace {

// What one result keeps of how its source is shown, decided from the
// settings, the two formats and what the result's format can hold.
struct ResultPlan {
    bool keep_alpha = false;
    ResultTurn turn = ResultTurn::upright;
    // Carries the source's profile; else its pixels are converted to sRGB.
    bool keeps_profile = false;
};

ResultPlan plan_result(const RunSettings& settings, const ImageCodec& codec, const ResultEncoder& encoder)
{
    // A tag is ignored by many viewers once a picture changes format, and
    // under --strip there is none to carry.
    const bool carries = settings.metadata != MetadataPolicy::none;
    const ResultHolds& holds = encoder.holds;
    const bool keeps_tag = carries && holds.orientation && !settings.auto_orient && encoder.codec == &codec;
    return {settings.keep_transparency && holds.alpha, keeps_tag ? ResultTurn::as_stored : ResultTurn::upright,
            carries && holds.colour_profile};
}

// What the result's encoder is told, with the picture's pixels converted to
// sRGB where its profile does not go along. profile_use decides for every
// format which profile an encoder may be given.
EncodeOptions result_options(TBitmap& picture, const ImageHeader& header, const ResultPlan& plan,
                             const RunSettings& settings)
{
    EncodeOptions options;
    const int orientation = plan.turn == ResultTurn::as_stored ? orientation_of(header) : 1;
    options.metadata =
        metadata_for_result(header.metadata, settings.metadata, picture.width(), picture.height(), orientation);
    const ProfileUse use = profile_use(header.metadata.icc_profile);
    if (!plan.keeps_profile || use != ProfileUse::carried) {
        if (use != ProfileUse::dropped)
            convert_to_srgb(picture, header.metadata.icc_profile);
        options.metadata.icc_profile.clear();
        options.metadata.icc_name.clear();
    }
    return options;
}

// Notes the size of picture as it is seen, which a kept tag turns.
void note_seen_size(PreparedResult& result, const TBitmap& picture, ResultTurn turn, int orientation)
{
    const bool turned = turn == ResultTurn::as_stored && swaps_sides(orientation);
    result.seen_width = turned ? picture.height() : picture.width();
    result.seen_height = turned ? picture.width() : picture.height();
}

// Whether the quality sets what the encoder writes for a source that carried this.
bool is_lossy(const ResultEncoder& encoder, const std::any& carried)
{
    // A format that writes either kind asks its codec which this source's result is.
    return encoder.holds.lossy && (!encoder.holds.lossless || encoder.codec->uses_quality(carried));
}

std::vector<std::uint8_t> result_bytes(const ResultEncoder& encoder, const TBitmap& picture, const std::any& carried,
                                       EncodeOptions options, const RunSettings& settings, const std::string& path)
{
    const auto encode_at = [&](int quality) {
        options.quality = quality;
        ByteSink sink;
        encoder.codec->encode(picture, carried, options, sink);
        return sink.take();
    };
    return encoded_result(encode_at, is_lossy(encoder, carried), settings, path);
}

// The frames of one result of an animation, each shown for its delay.
struct ResultFrames {
    std::vector<TBitmap> frames;
    const std::vector<FrameDelay>* delays = nullptr;
    std::uint32_t plays = 0;
};

// An animation's bytes; with a size limit every frame is encoded again at each quality tried.
std::vector<std::uint8_t> animation_bytes(const ResultEncoder& encoder, const ResultFrames& result,
                                          const std::any& carried, EncodeOptions options, const RunSettings& settings,
                                          const std::string& path)
{
    const TBitmap& first = result.frames.front();
    const AnimationStart start{first.width(), first.height(), result.plays,
                               static_cast<std::int64_t>(result.frames.size())};
    const auto encode_at = [&](int quality) {
        options.quality = quality;
        std::unique_ptr<AnimationEncoder> frames = encoder.codec->encode_animation(start, carried, options);
        if (!frames)
            throw unreadable_format(path);
        for (std::size_t i = 0; i < result.frames.size(); ++i)
            frames->add_frame(result.frames[i], (*result.delays)[i]);
        ByteSink sink;
        frames->finish(sink);
        return sink.take();
    };
    return encoded_result(encode_at, is_lossy(encoder, carried), settings, path);
}

// The opened file, or its failure once it is read when it has no codec.
struct OpenedFile {
    FileBytes bytes;
    std::unique_ptr<ImageReader> reader;
};

OpenedFile open_file(const std::string& path, FileBytes file, const ImageCodec* codec,
                     const ResultEncoder& encoder, const RunSettings& settings)
{
    OpenedFile opened{std::move(file), nullptr};
    if (codec == nullptr || encoder.codec == nullptr)
        throw unreadable_format(path);
    opened.reader = codec->open(opened.bytes, DecodeLimits{pixel_limit(settings)});
    return opened;
}

// An animation's frames at each of sizes, made as a still picture's result
// is, each frame read whole and then sized: the frames of one result, and
// how long each is shown.
struct SizedAnimation {
    std::vector<std::vector<TBitmap>> frames;  // by size, then frame
    std::vector<FrameDelay> delays;
    std::vector<EncodeOptions> options;  // by size, as the first frame gives them
};

// Refuses an animation whose frames together are more than the settings
// allow, or whose results (every frame of every size, kept until they are
// encoded) with the canvases in work take more than one file may.
void check_animation(const RunSettings& settings, const ImageHeader& header, std::int64_t frames,
                     std::int64_t result_pixels)
{
    const std::int64_t canvas = std::int64_t{header.width} * header.height;
    const std::int64_t limit = animation_pixel_limit(settings);
    if (canvas != 0 && frames > limit / canvas)
        throw animation_too_long(frames, header.width, header.height, limit);
    const std::int64_t pixel_limit_ = pixel_limit(settings);
    const std::int64_t in_work = 2 * canvas + std::clamp<std::int64_t>(header.buffer_pixels, 0, pixel_limit_ + 1);
    if (result_pixels != 0 && frames > (pixel_limit_ - std::min(in_work, pixel_limit_)) / result_pixels)
        throw picture_too_costly(header.width, header.height, in_work + frames * result_pixels, pixel_limit_);
}

// Reads every frame of an animation, one at a time, and sizes each as its
// first. The canvas the reader keeps and one whole frame are in work beside
// the results.
SizedAnimation read_animation(ImageReader& reader, std::span<const RunSettings* const> sizes,
                              std::int64_t result_pixels, const RunSettings& settings, const ResultPlan& plan)
{
    const ImageHeader& header = reader.header();
    const bool keep_alpha = plan.keep_alpha && header.layout == RowLayout::bgra;
    const int orientation = orientation_of(header);
    SizedAnimation animation;
    animation.frames.resize(sizes.size());
    for (FrameDelay delay;;) {
        RasterRows whole(header.width, header.height, keep_alpha ? RowLayout::bgra : RowLayout::bgr);
        bool more = false;
        if (header.layout == RowLayout::bgr || keep_alpha) {
            more = reader.read_frame(whole, delay);
        } else {
            BackgroundBlend blend(header.width, header.background.value_or(white), whole);
            more = reader.read_frame(blend, delay);
        }
        if (!more)
            break;
        // A file that counted fewer frames than it holds is checked as it goes.
        check_animation(settings, header, static_cast<std::int64_t>(animation.delays.size()) + 1, result_pixels);
        const TBitmap frame = whole.take();
        WholePicture rows(frame);
        std::vector<TBitmap> sized = sized_results(rows, header, sizes, orientation, keep_alpha, plan.turn);
        const bool first = animation.delays.empty();
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            EncodeOptions options = result_options(sized[k], header, plan, *sizes[k]);
            if (first)
                animation.options.push_back(std::move(options));
            animation.frames[k].push_back(std::move(sized[k]));
        }
        animation.delays.push_back(delay);
    }
    if (animation.delays.empty())
        throw animation_damaged();
    return animation;
}

}  // namespace

FileBytes read_source(const std::string& path)
{
    std::optional<FileBytes> bytes = read_regular_file(path);
    if (!bytes)
        throw not_a_regular_file(path);
    return std::move(*bytes);
}

std::vector<PreparedResult> prepare_results(const std::string& path, const ImageCodec* codec,
                                            const ResultEncoder& encoder, const RunSettings& settings,
                                            std::span<const SizeChoice> sizes, PixelPool& pixels)
{
    FileBytes file;
    try {
        file = read_source(path);
    } catch (...) {
        std::vector<PreparedResult> results(sizes.size());
        for (PreparedResult& result : results)
            result.failure = std::current_exception();
        return results;
    }
    return prepare_results(path, std::move(file), codec, encoder, settings, sizes, pixels);
}

std::vector<PreparedResult> prepare_results(const std::string& path, FileBytes file,
                                            const ImageCodec* codec, const ResultEncoder& encoder,
                                            const RunSettings& settings, std::span<const SizeChoice> sizes,
                                            PixelPool& pixels)
{
    std::vector<RunSettings> each(sizes.size(), settings);
    for (std::size_t k = 0; k < sizes.size(); ++k)
        each[k].size = sizes[k];
    std::vector<PreparedResult> results(sizes.size());
    // The pictures of the sizes made (or their frames), with what their encoder is told.
    struct MadeResult {
        std::size_t index;
        TBitmap picture;
        ResultFrames frames;
        EncodeOptions options;
    };
    std::vector<MadeResult> made;
    std::vector<FrameDelay> delays;
    std::any carried;
    // Held until the last result is encoded.
    std::optional<PixelPool::Share> share;
    try {
        // The file and the reader are gone before the results are encoded.
        OpenedFile opened = open_file(path, std::move(file), codec, encoder, settings);
        ImageReader& reader = *opened.reader;
        reader.when_file_read([&opened] { opened.bytes = FileBytes(); });
        const ImageHeader& header = reader.header();
        check_picture(settings, header);
        const ResultPlan plan = plan_result(settings, *codec, encoder);
        // A size the picture cannot have fails alone; the others are made together.
        std::vector<std::size_t> possible;
        std::vector<const RunSettings*> possible_sizes;
        FileCost cost{0, reading_pixels(settings, header), 0};
        // Each size's stretch keeps the source rows under one of its rows.
        // The whole picture counted covers as many; several tiny sizes at
        // once, each keeping most of the picture, can need more.
        const int channels = plan.keep_alpha && header.layout == RowLayout::bgra ? 4 : 3;
        std::int64_t kept_bytes = 0;
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            try {
                const std::int64_t result_pixels = checked_result_pixels(each[k], header, encoder.codec->max_side());
                // Results are encoded one after the other.
                const TargetSize seen = stored_size(each[k], header, orientation_of(header));
                const CropRect part = stored_part(each[k], seen, orientation_of(header));
                cost.encoding = std::max(cost.encoding, encoder.codec->encode_pixels(part.width, part.height));
                cost.results += result_pixels;
                const std::int64_t kept =
                    RowStretch::rows_kept(header.width, header.height, part.width, part.height,
                                          {seen.width, seen.height, part.left, part.top}, channels) *
                    header.width * channels;
                kept_bytes += kept;
                possible.push_back(k);
                possible_sizes.push_back(&each[k]);
            } catch (...) {
                results[k].failure = std::current_exception();
            }
        }
        if (possible.empty())
            return results;
        cost.reading += std::max<std::int64_t>(0, (kept_bytes + 3) / 4 - std::int64_t{header.width} * header.height);
        if (header.animation && encoder.holds.animation) {
            // Every frame of every result stays until it is encoded, and one
            // whole frame is in work beside the reader's canvas.
            const std::int64_t counted = std::max<std::int64_t>(header.animation->frame_count, 1);
            const std::int64_t frame_pixels = cost.results;
            check_animation(settings, header, counted, frame_pixels);
            cost.results = counted * frame_pixels;
            cost.reading += std::int64_t{header.width} * header.height;
            check_cost(settings, header, cost);
            share.emplace(pixels, cost.while_read());
            SizedAnimation animation = read_animation(reader, possible_sizes, frame_pixels, settings, plan);
            share->shrink_to(cost.while_encoded());
            const int orientation = orientation_of(header);
            delays = std::move(animation.delays);
            for (std::size_t i = 0; i < possible.size(); ++i) {
                MadeResult result{possible[i], {}, {std::move(animation.frames[i]), &delays, header.animation->plays},
                                  std::move(animation.options[i])};
                note_seen_size(results[result.index], result.frames.frames.front(), plan.turn, orientation);
                results[result.index].read_in_part = header.incomplete;
                made.push_back(std::move(result));
            }
        } else {
            check_cost(settings, header, cost);
            share.emplace(pixels, cost.while_read());
            std::vector<TBitmap> pictures = read_sized(reader, possible_sizes, plan.keep_alpha, plan.turn);
            share->shrink_to(cost.while_encoded());
            // Known only now for a tag that follows the pixels.
            const int orientation = orientation_of(header);
            for (std::size_t i = 0; i < possible.size(); ++i) {
                MadeResult result{possible[i], std::move(pictures[i]), {}, {}};
                result.options = result_options(result.picture, header, plan, settings);
                note_seen_size(results[result.index], result.picture, plan.turn, orientation);
                // A still format holds the first frame alone; the run says so.
                results[result.index].one_frame_of_animation = header.animation.has_value() || header.frames_unread;
                results[result.index].read_in_part = header.incomplete;
                made.push_back(std::move(result));
            }
        }
        if (encoder.codec == codec)
            carried = header.carried;
    } catch (...) {
        for (PreparedResult& result : results) {
            if (!result.failure)
                result.failure = std::current_exception();
        }
        return results;
    }
    for (MadeResult& result : made) {
        PreparedResult& prepared = results[result.index];
        prepared.failed_at = Stage::encode;
        try {
            prepared.bytes = result.frames.frames.empty()
                                 ? result_bytes(encoder, result.picture, carried, result.options, settings, path)
                                 : animation_bytes(encoder, result.frames, carried, result.options, settings, path);
        } catch (...) {
            prepared.failure = std::current_exception();
        }
        result.picture = TBitmap();  // its pixels are no longer needed
        result.frames.frames.clear();
    }
    return results;
}

PreparedResult prepare_result(const std::string& path, const ImageCodec* codec, const ResultEncoder& encoder,
                              const RunSettings& settings, PixelPool& pixels)
{
    const SizeChoice size[] = {settings.size};
    return std::move(prepare_results(path, codec, encoder, settings, size, pixels).front());
}

}  // namespace fv
