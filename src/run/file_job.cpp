#include "run/file_job.h"

#include "messages/failures.h"
#include "pixels/halftone_stretch.h"
#include "pixels/orientation.h"
#include "pixels/row_sinks.h"
#include "platform/file_io.h"
#include "run/size_rules.h"

#include <algorithm>

namespace fv {

namespace {

constexpr Rgb white{255, 255, 255};

// A picture or result of more pixels than one file may take is refused
// before anything of it is allocated.
void check_size(const RunSettings& settings, std::int64_t width, std::int64_t height)
{
    const std::int64_t limit = pixel_limit(settings);
    if (width < 0 || height < 0 || (width != 0 && height > limit / width))
        throw picture_too_large(settings.language, width, height, limit);
}

// What reading a picture takes beyond its rows (a library's own buffers) is
// refused by the same limit: the picture and those buffers together.
void check_cost(const RunSettings& settings, const ImageHeader& header)
{
    const std::int64_t limit = pixel_limit(settings);
    const std::int64_t cost =
        std::int64_t{header.width} * header.height + std::clamp<std::int64_t>(header.buffer_pixels, 0, limit + 1);
    if (cost > limit)
        throw picture_too_costly(settings.language, header.width, header.height, cost, limit);
}

// A result larger than one file may take, or than its format can hold, is
// refused before the picture is decoded.
void check_result(const RunSettings& settings, TargetSize size, std::int32_t max_side)
{
    check_size(settings, size.width, size.height);
    if (size.width > max_side || size.height > max_side)
        throw result_side_too_long(settings.language, size.width, size.height, max_side);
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

// The whole picture stretched onto target (32 bits when it keeps alpha). A
// picture without pixels leaves the target white.
void stretch_onto(ImageReader& reader, int shrink, TBitmap& target)
{
    const ImageHeader& header = reader.header();
    if (header.width == 0 || header.height == 0) {
        NoRows none;
        reader.read(shrink, none);
        halftone_stretch(TBitmap(), target);
        return;
    }
    RowStretch stretch(shrunk_side(header.width, shrink), shrunk_side(header.height, shrink), target);
    read_rows(reader, shrink, stretch, target.transparent());
}

// The whole picture in a raster at full size: laid over its background, or
// with its alpha with keep_alpha.
TBitmap read_whole(ImageReader& reader, bool keep_alpha)
{
    const ImageHeader& header = reader.header();
    if (header.width == 0 || header.height == 0) {
        NoRows none;
        reader.read(1, none);
        return {};
    }
    RasterRows whole(header.width, header.height, keep_alpha ? header.layout : RowLayout::bgr);
    read_rows(reader, 1, whole, keep_alpha);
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

// The stretched result as its encoder takes it, upright.
TBitmap finished(TBitmap target, int orientation)
{
    return orientation == 1 ? target : upright(target, orientation);
}

std::int64_t pixels_of(TargetSize size) { return std::int64_t{size.width} * size.height; }

std::vector<std::uint8_t> encode_at(const ImageCodec& encoder, const TBitmap& picture, const std::any& carried,
                                    EncodeOptions& options, int quality)
{
    options.quality = quality;
    ByteSink sink;
    encoder.encode(picture, carried, options, sink);
    return sink.take();
}

// The lowest quality a result is tried at before it is refused as too large.
constexpr int lowest_quality = 5;

// The result at the settings' quality or, under a size limit, at the highest
// quality up to it whose file fits: one encode when that quality fits, else
// a bisection that ends with a quality that fits next to one that does not,
// eight encodes at most. A result that cannot fit fails.
std::vector<std::uint8_t> encoded_result(const ImageCodec& encoder, bool lossy, const TBitmap& picture,
                                         const std::any& carried, EncodeOptions options, const RunSettings& settings,
                                         const std::string& path)
{
    std::vector<std::uint8_t> best = encode_at(encoder, picture, carried, options, settings.quality);
    if (settings.max_size == 0 || best.size() <= settings.max_size)
        return best;
    std::uint64_t smallest = best.size();
    if (lossy) {
        best.clear();
        int fits = lowest_quality - 1, fails = settings.quality;  // fits is a quality that fits once best holds it
        while (fails - fits > 1) {
            const int quality = fits + (fails - fits) / 2;
            std::vector<std::uint8_t> bytes = encode_at(encoder, picture, carried, options, quality);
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
    throw result_too_large(settings.language, path, settings.max_size, smallest);
}

}  // namespace

TBitmap resized_picture(ImageReader& reader, const RunSettings& settings, PixelPool& pixels, bool keep_alpha,
                        std::int32_t max_side)
{
    const ImageHeader& header = reader.header();
    check_size(settings, header.width, header.height);
    check_cost(settings, header);
    const std::int64_t picture_pixels = std::int64_t{header.width} * header.height;
    keep_alpha = keep_alpha && header.layout == RowLayout::bgra;

    if (settings.auto_orient && header.orientation_follows_pixels) {
        // The orientation is known only once the pixels are read: the whole
        // picture first, then sized as it is seen, either way round.
        const TargetSize as_stored = target_size(settings, header.width, header.height);
        const TargetSize as_turned = target_size(settings, header.height, header.width);
        check_result(settings, as_stored, max_side);
        check_result(settings, as_turned, max_side);
        const PixelPool::Share share(pixels, 2 * picture_pixels + header.buffer_pixels +
                                                 std::max(pixels_of(as_stored), pixels_of(as_turned)));
        const TBitmap picture = read_whole(reader, keep_alpha);
        const int orientation = reader.header().orientation;
        const TargetSize seen = swaps_sides(orientation) ? as_turned : as_stored;
        TBitmap target = result_raster(swaps_sides(orientation) ? TargetSize{seen.height, seen.width} : seen, keep_alpha);
        if (picture.empty() || target.empty()) {
            halftone_stretch(TBitmap(), target);
        } else {
            RowStretch stretch(picture.width(), picture.height(), target);
            for (std::int32_t y = 0; y < picture.height(); ++y)
                stretch.add_row(picture.row(y));
        }
        return finished(std::move(target), orientation);
    }

    // Sized as the picture is seen; the turn is made on the result, the smaller one.
    const int orientation = settings.auto_orient ? header.orientation : 1;
    const bool turned = swaps_sides(orientation);
    const TargetSize seen =
        target_size(settings, turned ? header.height : header.width, turned ? header.width : header.height);
    check_result(settings, seen, max_side);
    const TargetSize stored = turned ? TargetSize{seen.height, seen.width} : seen;
    const PixelPool::Share share(pixels, picture_pixels + header.buffer_pixels + pixels_of(stored));
    TBitmap target = result_raster(stored, keep_alpha);
    const int shrink = settings.fast && !target.empty() ? shrink_for(header, stored) : 1;
    stretch_onto(reader, shrink, target);
    return finished(std::move(target), orientation);
}

TBitmap whole_picture(ImageReader& reader) { return read_whole(reader, false); }

PreparedResult prepare_result(const std::string& path, const ImageCodec* codec, const ResultEncoder& encoder,
                              const RunSettings& settings, PixelPool& pixels)
{
    PreparedResult result;
    try {
        TBitmap picture;
        EncodeOptions options;
        std::any carried;
        {
            // The file and the reader, with whatever its library holds, are
            // gone before the encoder takes its share of memory.
            const std::vector<std::uint8_t> file = read_whole_file(path);
            if (codec == nullptr || encoder.codec == nullptr)
                throw unreadable_format(settings.language, path);
            const DecodeLimits limits{pixel_limit(settings), settings.language};
            const std::unique_ptr<ImageReader> reader = codec->open(file, limits);
            const bool keep_alpha = settings.keep_transparency && encoder.holds.alpha;
            picture = resized_picture(*reader, settings, pixels, keep_alpha, encoder.codec->max_side());
            const ImageHeader& header = reader->header();
            options.metadata =
                metadata_for_result(header.metadata, settings.metadata, picture.width(), picture.height(),
                                    settings.auto_orient ? 1 : header.orientation);
            if (encoder.codec == codec)
                carried = header.carried;
        }
        result.failed_at = Stage::encode;
        // A format that writes either kind asks its codec which this source's result is.
        const bool lossy =
            encoder.holds.lossy && (!encoder.holds.lossless || encoder.codec->uses_quality(carried));
        result.bytes = encoded_result(*encoder.codec, lossy, picture, carried, options, settings, path);
    } catch (...) {
        result.failure = std::current_exception();
    }
    return result;
}

}  // namespace fv
