// What kind of result each codec writes of its source: lossless results
// about as small as `cwebp -lossless -z 3` and `cjxl -d 0 -e 3` make them, a
// JPEG held in a JPEG XL file written lossy, and HEIC and AVIF results that
// say what their colours are.
#include "heif/heif_codec.h"
#include "heif/heif_maker.h"
#include "jpeg/jpeg_codec.h"
#include "jxl/jxl_codec.h"
#include "jxl/jxl_maker.h"
#include "platform/byte_sink.h"
#include "support/decode.h"
#include "support/icc_profile.h"
#include "webp/webp_codec.h"
#include "webp/webp_maker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace fv {
namespace {

// A screenshot with a large photo in it: a coloured bar, lines of dark
// strokes on white as text makes them, and smooth waves with a little grain.
// libwebp's preset 0 makes it 1.5 times and libjxl's effort 2 1.2 times as
// large as preset and effort 3.
TBitmap screen_with_photo(std::int32_t width, std::int32_t height)
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, width, height);
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = raster.row(y);
        for (std::int32_t x = 0; x < width; ++x, row += 3) {
            std::uint8_t b = 255, g = 255, r = 255;
            if (y < 12) {
                b = 154, g = 87, r = 43;
            } else if (x >= width / 3 || y >= height / 2) {
                const int grain = static_cast<int>(next() % 3) - 1;
                const double wave = 40 * std::sin(x * 0.11) * std::cos(y * 0.07) + 20 * std::sin((x + y) * 0.23) +
                                    15 * std::sin(x * 0.031 + y * 0.05) * std::sin(y * 0.4);
                b = static_cast<std::uint8_t>(90 + 60 * x / width + wave + grain);
                g = static_cast<std::uint8_t>(100 + 50 * y / height + wave / 2 + grain);
                r = static_cast<std::uint8_t>(140 - 40 * x / width - wave / 2 + grain);
            } else if (y % 14 >= 4 && (next() % 5) < 2) {
                b = g = r = static_cast<std::uint8_t>(next() % 120);
            }
            row[0] = b, row[1] = g, row[2] = r;
        }
    }
    return raster;
}

enum class Expect : std::uint8_t {
    lossless_webp,  // no more than 5 % larger than libwebp's lossless preset 3
    lossless_jxl,   // no more than 5 % larger than libjxl's lossless effort 3
    lossy_jxl,
    srgb_described,  // nclx: primaries 1, transfer 13, matrix 6, full range
    profile_kept,    // the ICC profile, and no nclx
};

struct ResultCase {
    const char* what;
    const ImageCodec& codec;
    // Read by the codec, whose pixels and what it carries are written again;
    // without one the picture itself is written.
    std::vector<std::uint8_t> source;
    std::vector<std::uint8_t> icc;
    Expect expect;
};

std::vector<std::uint8_t> as_jpeg(const TBitmap& picture)
{
    ByteSink sink;
    JpegCodec().encode(picture, {}, {}, sink);
    return sink.take();
}

TEST(ResultKind, EachSourceGivesTheResultItsKindCallsFor)
{
    const TBitmap picture = screen_with_photo(240, 160);
    const WebpCodec webp;
    const JxlCodec jxl;
    const HeifCodec heic(HeifCompression::hevc);
    const HeifCodec avif(HeifCompression::av1);
    const std::vector<std::uint8_t> profile = test::test_icc_profile(300);
    const std::vector<ResultCase> cases = {
        {"lossless WebP", webp, test::webp_file(picture, true), {}, Expect::lossless_webp},
        {"lossless JPEG XL", jxl, test::jxl_file({picture}, {.lossless = true}), {}, Expect::lossless_jxl},
        {"JPEG XL holding a JPEG", jxl, test::jxl_holding_jpeg(as_jpeg(picture)), {}, Expect::lossy_jxl},
        {"sRGB to HEIC", heic, {}, {}, Expect::srgb_described},
        {"sRGB to AVIF", avif, {}, {}, Expect::srgb_described},
        {"profiled to HEIC", heic, {}, profile, Expect::profile_kept},
        {"profiled to AVIF", avif, {}, profile, Expect::profile_kept},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap pixels = picture.clone();
        std::any carried;
        const bool of_source = c.expect == Expect::lossless_webp || c.expect == Expect::lossless_jxl ||
                               c.expect == Expect::lossy_jxl;
        ASSERT_EQ(!c.source.empty(), of_source);
        if (of_source) {
            test::Decoded decoded = test::decode_bytes(c.codec, c.source);
            pixels = std::move(decoded.raster);
            carried = decoded.header.carried;
        }
        EncodeOptions options;
        options.metadata.icc_profile = c.icc;
        ByteSink sink;
        c.codec.encode(pixels, carried, options, sink);
        const std::vector<std::uint8_t> result = sink.take();

        switch (c.expect) {
        case Expect::lossless_webp:
            EXPECT_FALSE(c.codec.uses_quality(carried));
            EXPECT_EQ(test::webp_features(result).format, 2);
            EXPECT_LE(result.size(), test::webp_lossless_at(picture, 3).size() * 105 / 100);
            break;
        case Expect::lossless_jxl:
            EXPECT_FALSE(c.codec.uses_quality(carried));
            EXPECT_TRUE(test::jxl_decode(result).info.uses_original_profile);
            EXPECT_LE(result.size(), test::jxl_file({picture}, {.lossless = true}).size() * 105 / 100);
            break;
        case Expect::lossy_jxl:
            EXPECT_TRUE(c.codec.uses_quality(carried));
            EXPECT_FALSE(test::jxl_decode(result).info.uses_original_profile);
            break;
        case Expect::srgb_described: {
            const test::HeifFacts facts = test::heif_facts(result);
            EXPECT_TRUE(facts.icc.empty());
            EXPECT_EQ(facts.primaries, heif_color_primaries_ITU_R_BT_709_5);
            EXPECT_EQ(facts.transfer, heif_transfer_characteristic_IEC_61966_2_1);
            EXPECT_EQ(facts.matrix, heif_matrix_coefficients_ITU_R_BT_601_6);
            EXPECT_TRUE(facts.full_range);
            break;
        }
        case Expect::profile_kept: {
            const test::HeifFacts facts = test::heif_facts(result);
            EXPECT_EQ(facts.icc, c.icc);
            EXPECT_EQ(facts.primaries, 0);
            break;
        }
        }
    }
}

}  // namespace
}  // namespace fv
