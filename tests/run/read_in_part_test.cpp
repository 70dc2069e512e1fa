// A file that ends before its last pixel (a half-copied memory card) is
// still resized, with what it lacks filled in, and its result says so.
#include "formats/format_table.h"
#include "jpeg/libjpeg_helpers.h"
#include "platform/byte_sink.h"
#include "png/png_maker.h"
#include "run/file_collection.h"
#include "run/file_job.h"
#include "support/codecs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace fv {
namespace {

// Large enough that half of each encoded file still holds the header and some rows, which the cut
// sources depend on.
constexpr int width = 512, height = 384;

// Noise over a ramp: every part of the file holds pixels, so a cut lands in them.
std::vector<std::uint8_t> noisy_pixels()
{
    std::vector<std::uint8_t> pixels = test::ramp_pixels(width, height);
    std::uint32_t state = 1;
    for (std::uint8_t& value : pixels) {
        state = state * 1103515245u + 12345u;
        // Both halves are at most 127, so the sum is at most 254 and never wraps. The fixed seed
        // makes every call return the same bytes.
        value = static_cast<std::uint8_t>(value / 2 + (state >> 25));
    }
    return pixels;
}

TBitmap noisy_raster()
{
    const std::vector<std::uint8_t> rgb = noisy_pixels();
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, width, height);
    // The noise is in RGB order and the raster's rows are in BGR, so channel c takes sample 2 - c:
    // byte 0 of a pixel is its third sample, blue.
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                raster.row(y)[3 * x + c] = rgb[3 * (static_cast<std::size_t>(y) * width + x) + 2 - c];
    return raster;
}

// Takes one of libpng's interlace constants, so that the same pixels can be stored row by row or
// in Adam7 passes.
std::vector<std::uint8_t> png_file(int interlace)
{
    test::PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.interlace = interlace;
    const std::vector<std::uint8_t> pixels = noisy_pixels();
    picture.samples.assign(pixels.begin(), pixels.end());
    return test::make_png(picture);
}

using test::Codecs;

TEST(ReadInPart, AFileCutInItsPixelsIsResizedAndItsResultSaysSo)
{
    Codecs codecs;
    // Returns a function that encodes only when called. It holds codecs by reference, so it must
    // not outlive this test's body.
    const auto ours = [&](const char* extension) {
        return [&codecs, extension] {
            ByteSink sink;
            codecs.by(extension).encode(noisy_raster(), {}, EncodeOptions{}, sink);
            return sink.take();
        };
    };
    const struct {
        const char* what;
        const char* extension;
        std::function<std::vector<std::uint8_t>()> made;
    } sources[] = {
        {"baseline JPEG", ".jpg", [] { return test::libjpeg_encode(width, height, noisy_pixels()); }},
        {"progressive JPEG", ".jpg",
         [] { return test::libjpeg_encode(width, height, noisy_pixels(), {.progressive = true}); }},
        {"PNG", ".png", [] { return png_file(PNG_INTERLACE_NONE); }},
        {"interlaced PNG", ".png", [] { return png_file(PNG_INTERLACE_ADAM7); }},
        {"GIF", ".gif", ours(".gif")},
        {"BMP", ".bmp", ours(".bmp")},
        {"WebP", ".webp", ours(".webp")},
        {"JPEG XL", ".jxl", ours(".jxl")},
    };
    test::TempDir dir;
    for (const auto& source : sources) {
        // Made once per source, so the whole and the cut variant share the same bytes and differ
        // only in length.
        const std::vector<std::uint8_t> file = source.made();
        for (const bool cut : {false, true}) {
            SCOPED_TRACE(testing::Message() << source.what << (cut ? " cut" : " whole"));
            const std::string path = dir.file(std::string("source") + source.extension);
            // Half the file is past the headers but well before the last pixel. The whole file is
            // the control: it must not be reported as read in part.
            const std::size_t kept = cut ? file.size() / 2 : file.size();
            test::write_file(path, std::vector<std::uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(kept)));
            RunSettings settings;
            // The pool is sized from the same settings that are handed to prepare_result, and is
            // new for each variant, so no share is left over from the one before.
            PixelPool pixels(pixel_limit(settings));
            const PreparedResult result =
                prepare_result(path, &codecs.by(source.extension), codecs.encoder(source.extension), settings, pixels);
            // A cut is no failure: the result must have bytes, and only read_in_part tells the two
            // variants apart.
            ASSERT_FALSE(result.failure);
            EXPECT_FALSE(result.bytes.empty());
            EXPECT_EQ(result.read_in_part, cut);
        }
    }
}

}  // namespace
}  // namespace fv
