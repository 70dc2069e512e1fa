#include "engine/file_job.h"

#include "engine/failures.h"
#include "engine/halftone_stretch.h"
#include "engine/orientation.h"
#include "engine/row_sinks.h"
#include "engine/size_rules.h"
#include "platform/file_io.h"

#include <algorithm>

namespace fv {

namespace {

constexpr Rgb white{255, 255, 255};

std::int64_t limit_of(const RunSettings& settings) { return std::int64_t{settings.max_megapixels} * 1'000'000; }

// A picture or result of more pixels than one file may take is refused
// before anything of it is allocated.
void check_size(const RunSettings& settings, std::int64_t width, std::int64_t height)
{
    const std::int64_t limit = limit_of(settings);
    if (width < 0 || height < 0 || (width != 0 && height > limit / width))
        throw picture_too_large(settings.language, width, height, limit);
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

// Reads every row of the picture at shrink into sink, laid over the
// background when they carry alpha.
void read_rows(ImageReader& reader, int shrink, RowSink& sink)
{
    const ImageHeader& header = reader.header();
    if (header.layout == RowLayout::bgr) {
        reader.read(shrink, sink);
        return;
    }
    BackgroundBlend blend(shrunk_side(header.width, shrink), header.background.value_or(white), sink);
    reader.read(shrink, blend);
}

// Rows of a picture without pixels: there are none to keep.
class NoRows final : public RowSink {
public:
    std::uint8_t* next_row() noexcept override { return &scratch_; }
    void add_row(const std::uint8_t*) noexcept override {}

private:
    std::uint8_t scratch_ = 0;
};

// The whole picture stretched onto target. A picture without pixels leaves
// the target white.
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
    read_rows(reader, shrink, stretch);
}

std::int64_t pixels_of(TargetSize size) { return std::int64_t{size.width} * size.height; }

}  // namespace

TBitmap resized_picture(ImageReader& reader, const RunSettings& settings, PixelPool& pixels)
{
    const ImageHeader& header = reader.header();
    check_size(settings, header.width, header.height);
    const std::int64_t picture_pixels = std::int64_t{header.width} * header.height;

    if (settings.auto_orient && header.orientation_follows_pixels) {
        // The orientation is known only once the pixels are read: the whole
        // picture first, then sized as it is seen, either way round.
        const TargetSize as_stored = target_size(settings, header.width, header.height);
        const TargetSize as_turned = target_size(settings, header.height, header.width);
        check_size(settings, as_stored.width, as_stored.height);
        check_size(settings, as_turned.width, as_turned.height);
        const PixelPool::Share share(pixels, 2 * picture_pixels + header.buffer_pixels +
                                                 std::max(pixels_of(as_stored), pixels_of(as_turned)));
        const TBitmap picture = whole_picture(reader);
        const int orientation = reader.header().orientation;
        const bool turned = swaps_sides(orientation);
        const TargetSize seen = turned ? as_turned : as_stored;
        TBitmap target;
        target.allocate(PixelFormat::bits24, turned ? seen.height : seen.width, turned ? seen.width : seen.height);
        halftone_stretch(picture, target);
        return upright(target, orientation);
    }

    // Sized as the picture is seen; the turn is made on the result, the smaller one.
    const int orientation = settings.auto_orient ? header.orientation : 1;
    const bool turned = swaps_sides(orientation);
    const TargetSize seen =
        target_size(settings, turned ? header.height : header.width, turned ? header.width : header.height);
    check_size(settings, seen.width, seen.height);
    const TargetSize stored = turned ? TargetSize{seen.height, seen.width} : seen;
    const PixelPool::Share share(pixels, picture_pixels + header.buffer_pixels + pixels_of(stored));
    TBitmap target;
    target.allocate(PixelFormat::bits24, stored.width, stored.height);
    const int shrink = settings.fast && !target.empty() ? shrink_for(header, stored) : 1;
    stretch_onto(reader, shrink, target);
    return orientation == 1 ? target : upright(target, orientation);
}

TBitmap whole_picture(ImageReader& reader)
{
    const ImageHeader& header = reader.header();
    if (header.width == 0 || header.height == 0) {
        NoRows none;
        reader.read(1, none);
        return {};
    }
    RasterRows whole(header.width, header.height);
    read_rows(reader, 1, whole);
    return whole.take();
}

PreparedResult prepare_result(const std::string& path, const ImageCodec& codec, const ImageCodec& encoder,
                              const RunSettings& settings, PixelPool& pixels)
{
    PreparedResult result;
    try {
        const std::vector<std::uint8_t> file = read_whole_file(path);
        const DecodeLimits limits{limit_of(settings), settings.language};
        const std::unique_ptr<ImageReader> reader = codec.open(file, limits);
        const TBitmap picture = resized_picture(*reader, settings, pixels);
        const ImageHeader& header = reader->header();
        EncodeOptions options{
            metadata_for_result(header.metadata, settings, picture.width(), picture.height(), header.orientation)};
        result.failed_at = Stage::encode;
        ByteSink sink;
        encoder.encode(picture, &encoder == &codec ? header.carried : std::any(), options, sink);
        result.bytes = sink.take();
    } catch (...) {
        result.failure = std::current_exception();
    }
    return result;
}

}  // namespace fv
