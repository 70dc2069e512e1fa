// What WebP, JPEG XL, HEIC and AVIF have in common, tried on each of them
// through its codec, with files made and looked into by its own library.
#include "heif/heif_codec.h"
#include "jxl/jxl_codec.h"
#include "jxl/jxl_maker.h"
#include "run/file_job.h"
#include "support/exif_maker.h"
#include "support/reader_rows.h"
#include "webp/webp_codec.h"
#include "webp/webp_maker.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace fv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::packed_pixels;
using test::pattern_raster;
using test::read_all;

// One format's codec and the maker of its files. What a format cannot do
// (HEIF is written lossy only, and without frames after the first) is left
// empty, and the cases that need it pass it by.
struct NewerFormat {
    const char* name = "";
    std::function<std::unique_ptr<ImageCodec>()> codec;
    // What a lossless or lossy source of this format carries to its result.
    std::function<std::any(bool lossless)> carried;
    // A file of the raster made by the library, lossless or lossy.
    std::function<Bytes(const TBitmap&, bool lossless)> made;
    // Whether the library finds the file lossless, and with alpha.
    std::function<bool(const Bytes&)> stored_lossless;
    std::function<bool(const Bytes&)> stored_alpha;
    // Two frames of 32 × 24, red then blue.
    std::function<Bytes()> red_then_blue;
    // A file of the raster made by the library with this EXIF block and XMP.
    std::function<Bytes(const TBitmap&, const Bytes& exif, const std::string& xmp)> made_with_metadata;
    // The EXIF block and XMP as the library finds them in a file.
    std::function<Bytes(const Bytes&)> stored_exif;
    std::function<std::string(const Bytes&)> stored_xmp;
    // Whether lossy files keep alpha exactly.
    bool exact_lossy_alpha = false;
};

TBitmap flat_raster(std::int32_t width, std::int32_t height, ColourEntry colour)
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            std::memcpy(raster.row(y) + 3 * x, &colour, 3);
    return raster;
}

constexpr ColourEntry red{0, 0, 255, 0}, blue{255, 0, 0, 0};

NewerFormat webp()
{
    return {
        .name = "WebP",
        .codec = [] { return std::make_unique<WebpCodec>(); },
        .carried = [](bool lossless) { return std::any(WebpCarried{lossless}); },
        .made = [](const TBitmap& raster, bool lossless) { return test::webp_file(raster, lossless); },
        .stored_lossless = [](const Bytes& file) { return test::webp_features(file).format == 2; },
        .stored_alpha = [](const Bytes& file) { return test::webp_features(file).has_alpha != 0; },
        .red_then_blue = [] { return test::animated_webp(32, 24, {0xFF0000, 0x0000FF}); },
        .made_with_metadata =
            [](const TBitmap& raster, const Bytes& exif, const std::string& xmp) {
                const Bytes with_exif = test::with_webp_chunk(test::webp_file(raster, false), "EXIF", exif);
                return test::with_webp_chunk(with_exif, "XMP ", Bytes(xmp.begin(), xmp.end()));
            },
        .stored_exif = [](const Bytes& file) { return test::webp_chunk(file, "EXIF"); },
        .stored_xmp =
            [](const Bytes& file) {
                const Bytes xmp = test::webp_chunk(file, "XMP ");
                return std::string(xmp.begin(), xmp.end());
            },
        .exact_lossy_alpha = true,
    };
}

NewerFormat jxl()
{
    return {
        .name = "JPEG XL",
        .codec = [] { return std::make_unique<JxlCodec>(); },
        .carried = [](bool lossless) { return std::any(JxlCarried{lossless}); },
        .made = [](const TBitmap& raster, bool lossless) { return test::jxl_file(raster, {.lossless = lossless}); },
        .stored_lossless =
            [](const Bytes& file) { return test::jxl_decode(file).info.uses_original_profile != JXL_FALSE; },
        .stored_alpha = [](const Bytes& file) { return test::jxl_decode(file).info.alpha_bits > 0; },
        .red_then_blue =
            [] {
                const TBitmap frames[] = {flat_raster(32, 24, red), flat_raster(32, 24, blue)};
                return test::jxl_file(frames, {.lossless = true});
            },
        // libjxl writes the boxes after the codestream, compressed.
        .made_with_metadata = [](const TBitmap& raster, const Bytes& exif,
                                 const std::string& xmp) { return test::jxl_file(raster, {.exif = exif, .xmp = xmp}); },
        .stored_exif =
            [](const Bytes& file) {
                const Bytes box = test::jxl_decode(file).exif_box;
                return box.size() < 4 ? Bytes() : Bytes(box.begin() + 4, box.end());
            },
        .stored_xmp =
            [](const Bytes& file) {
                const Bytes box = test::jxl_decode(file).xml_box;
                return std::string(box.begin(), box.end());
            },
    };
}

NewerFormat heif(const char* name, HeifCompression compression)
{
    NewerFormat format;
    format.name = name;
    format.codec = [compression] { return std::make_unique<HeifCodec>(compression); };
    return format;
}

const std::vector<NewerFormat>& newer_formats()
{
    static const std::vector<NewerFormat> formats{webp(), jxl(), heif("HEIC", HeifCompression::hevc),
                                                  heif("AVIF", HeifCompression::av1)};
    return formats;
}

Bytes encoded(const NewerFormat& format, const TBitmap& raster, const std::any& carried,
              const EncodeOptions& options = {})
{
    ByteSink sink;
    format.codec()->encode(raster, carried, options, sink);
    return sink.take();
}

// A file and the reader that reads from it, alive together.
class Opened {
public:
    Opened(const NewerFormat& format, Bytes file) : file_(std::move(file)), reader_(format.codec()->open(file_, {})) {}
    ImageReader* operator->() const { return reader_.get(); }
    ImageReader& operator*() const { return *reader_; }

private:
    Bytes file_;
    std::unique_ptr<ImageReader> reader_;
};

// Blue, green, red of the pixels whose alpha shows them (128 or more in
// expected), and their alphas apart.
struct Shown {
    Bytes colours;
    Bytes alphas;
};
Shown shown_of(const Bytes& bgra, const Bytes& expected)
{
    Shown shown;
    for (std::size_t i = 0; i + 3 < bgra.size() && i + 3 < expected.size(); i += 4) {
        shown.alphas.push_back(bgra[i + 3]);
        if (expected[i + 3] >= 128)
            shown.colours.insert(shown.colours.end(), bgra.begin() + static_cast<std::ptrdiff_t>(i),
                                 bgra.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
    return shown;
}

TEST(NewerCodecs, RoundTripsKeepSizeAlphaAndLosslessness)
{
    constexpr int width = 61, height = 47;
    for (const NewerFormat& format : newer_formats()) {
        if (!format.carried)
            continue;
        for (const bool lossless : {false, true}) {
            for (const bool alpha : {false, true}) {
                SCOPED_TRACE(testing::Message() << format.name << (lossless ? " lossless" : " lossy")
                                                << (alpha ? " with alpha" : ""));
                const TBitmap raster = pattern_raster(width, height, alpha);
                const Bytes file = encoded(format, raster, format.carried(lossless));
                EXPECT_EQ(format.stored_lossless(file), lossless);
                EXPECT_EQ(format.stored_alpha(file), alpha);

                const Opened reader(format, file);
                const ImageHeader& header = reader->header();
                EXPECT_EQ(header.width, width);
                EXPECT_EQ(header.height, height);
                EXPECT_EQ(header.layout, alpha ? RowLayout::bgra : RowLayout::bgr);
                EXPECT_EQ(orientation_of(header), 1);
                EXPECT_NE(format.codec()->uses_quality(header.carried), lossless);
                const test::CapturedRows rows = read_all(*reader);
                ASSERT_EQ(rows.rows, height);
                const Bytes expected = packed_pixels(raster);
                if (lossless) {
                    EXPECT_EQ(rows.pixels, expected);
                } else if (!alpha) {
                    EXPECT_LT(test::mean_difference(rows.pixels, expected), 3.0);
                } else {
                    // Colours count where they show.
                    const Shown got = shown_of(rows.pixels, expected), wanted = shown_of(expected, expected);
                    EXPECT_LT(test::mean_difference(got.colours, wanted.colours), 3.0);
                    EXPECT_LT(test::mean_difference(got.alphas, wanted.alphas), 3.0);
                    if (format.exact_lossy_alpha) {
                        EXPECT_EQ(got.alphas, wanted.alphas);
                    }
                }
            }
        }
    }
}

TEST(NewerCodecs, ALowerQualityGivesASmallerFile)
{
    const TBitmap raster = pattern_raster(64, 64);
    for (const NewerFormat& format : newer_formats()) {
        SCOPED_TRACE(format.name);
        EncodeOptions low;
        low.quality = 30;
        EXPECT_LT(encoded(format, raster, {}, low).size(), encoded(format, raster, {}).size());
    }
}

TEST(NewerCodecs, ASourceIsWrittenLosslessExactlyWhenItWasLossless)
{
    const TBitmap raster = pattern_raster(40, 30);
    for (const NewerFormat& format : newer_formats()) {
        if (!format.made)
            continue;
        for (const bool lossless : {false, true}) {
            SCOPED_TRACE(testing::Message() << format.name << (lossless ? " lossless" : " lossy"));
            const Opened source(format, format.made(raster, lossless));
            const Bytes result = encoded(format, whole_picture(*source), source->header().carried);
            EXPECT_EQ(format.stored_lossless(result), lossless);
            const Opened reread(format, result);
            EXPECT_EQ(reread->header().width, 40);
            EXPECT_EQ(reread->header().height, 30);
            if (lossless) {
                EXPECT_EQ(read_all(*reread).pixels, packed_pixels(raster));
            }
        }
        // A source of another format carries nothing: lossy.
        EXPECT_FALSE(format.stored_lossless(encoded(format, raster, {}))) << format.name;
    }
}

TEST(NewerCodecs, AnAnimationGivesItsFirstFrame)
{
    for (const NewerFormat& format : newer_formats()) {
        if (!format.red_then_blue)
            continue;
        SCOPED_TRACE(format.name);
        const Opened reader(format, format.red_then_blue());
        EXPECT_EQ(reader->header().width, 32);
        EXPECT_EQ(reader->header().height, 24);
        const TBitmap picture = whole_picture(*reader);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{31, 23}, std::pair{16, 12}})
            EXPECT_EQ(picture.pixel(x, y), red) << x << ", " << y;
    }
}

TEST(NewerCodecs, ExifAndXmpTravelThroughAFile)
{
    const Bytes exif = test::make_exif({.orientation = 6, .make = "Testcam"});
    const std::string xmp = "<x:xmpmeta>made in a test</x:xmpmeta>";
    // Some writers put JPEG's "Exif\0\0" before the TIFF data.
    Bytes prefixed{'E', 'x', 'i', 'f', 0, 0};
    prefixed.insert(prefixed.end(), exif.begin(), exif.end());
    for (const NewerFormat& format : newer_formats()) {
        if (!format.made_with_metadata)
            continue;
        SCOPED_TRACE(format.name);
        // Written by the codec; read by the library and by the codec.
        EncodeOptions options;
        options.metadata.exif = exif;
        options.metadata.xmp = xmp;
        const Bytes file = encoded(format, pattern_raster(20, 10), {}, options);
        EXPECT_EQ(format.stored_exif(file), exif);
        EXPECT_EQ(format.stored_xmp(file), xmp);
        const Opened reader(format, file);
        EXPECT_EQ(reader->header().metadata.exif, exif);
        EXPECT_EQ(reader->header().metadata.xmp, xmp);
        EXPECT_EQ(orientation_of(reader->header()), 6);
        EXPECT_EQ(whole_picture(*reader).width(), 20);

        // Written by the library; read by the codec, without the prefix.
        for (const Bytes& block : {exif, prefixed}) {
            const Opened made(format, format.made_with_metadata(pattern_raster(20, 10), block, xmp));
            EXPECT_EQ(made->header().metadata.exif, exif);
            EXPECT_EQ(made->header().metadata.xmp, xmp);
        }
    }
}

}  // namespace
}  // namespace fv
