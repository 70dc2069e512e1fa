/*
 * Builds HEIF and AVIF files in memory, some of them damaged or making false claims, and checks
 * what HeifCodec reads from them, writes or refuses. A test describes a picture by a function from
 * position to samples; the maker or the codec turns it into bytes, a reader is opened over them,
 * and its header and pixels are compared with the same function. The bytes must outlive the
 * reader, which Opened takes care of. Lossless pictures are mostly compared exactly and lossy ones
 * within a tolerance, while failures are compared by their error code.
 */
#include "heif/heif_codec.h"

#include "heif/heif_errors.h"
#include "heif/heif_grid.h"
#include "heif/heif_maker.h"
#include "jpeg/jpeg_codec.h"
#include "messages/failures.h"
#include "metadata/exif.h"
#include "pixels/orientation.h"
#include "run/file_job.h"
#include "support/decode.h"
#include "support/exif_maker.h"
#include "support/failure.h"
#include "support/icc_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace fv {
namespace {

using test::HeifPicture;
using test::Samples;

// One codec shared by the tests and made on first use. It serves for reading AVIF files too; tests
// that care which compression is written make their own codec.
const HeifCodec& heic() { static const HeifCodec codec(HeifCompression::hevc); return codec; }

// A file and the reader that reads from it, alive together.
class Opened {
public:
    // Opens the reader over the member and not over the parameter, whose contents have been moved
    // away by then.
    explicit Opened(std::vector<std::uint8_t> file, const ImageCodec& codec = heic())
        : file_(std::move(file)), reader_(codec.open(file_, {}))
    {
    }
    ImageReader* operator->() const { return reader_.get(); }
    ImageReader& operator*() const { return *reader_; }

private:
    // The order of these two matters: the file is built before the reader that is opened on it,
    // and destroyed after it.
    std::vector<std::uint8_t> file_;
    std::unique_ptr<ImageReader> reader_;
};

// The bitmap holds its own pixels, so it can be used after the file and its reader are gone.
TBitmap decode(const std::vector<std::uint8_t>& file)
{
    const Opened reader(file);
    return whole_picture(*reader);
}

// The rows a reader delivers, as they come.
class KeptRows final : public RowSink {
public:
    // The row size given here is also how much add_row copies, so it must match the reader's
    // layout: width times 3 or 4 bytes.
    explicit KeptRows(std::size_t row_bytes) : row_(row_bytes) {}
    // Hands out the same buffer for each row. A row is therefore lost at the next call unless
    // add_row has copied it.
    std::uint8_t* next_row() noexcept override { return row_.data(); }
    void add_row(const std::uint8_t* row) noexcept override { rows.emplace_back(row, row + row_.size()); }
    std::vector<std::vector<std::uint8_t>> rows;

private:
    std::vector<std::uint8_t> row_;
};

KeptRows read_rows(const std::vector<std::uint8_t>& file)
{
    const Opened reader(file);
    const ImageHeader& header = reader->header();
    // The channel count comes from the layout in the header, so a picture with alpha gets 4 bytes
    // a pixel here without the caller saying so.
    KeptRows rows(static_cast<std::size_t>(header.width) * static_cast<std::size_t>(channels(header.layout)));
    reader->read(1, rows);
    return rows;
}

// Gives the error code that decoding ends with, or an empty code when it succeeds, so that a test
// can also demand success under a limit.
std::error_code cause_of(const std::vector<std::uint8_t>& file, const DecodeLimits& limits = {})
{
    return test::decode_failure(heic(), file, limits);
}

// Fills a 24-bit raster from a function that gives red, green, blue and alpha. The raster stores
// blue first, hence the reversed indices; alpha is dropped, and samples above 255 would be cut to
// their low byte.
TBitmap raster_of(int width, int height, const std::function<Samples(int, int)>& pixel)
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Samples s = pixel(x, y);
            std::uint8_t* p = raster.row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(s[2]);
            p[1] = static_cast<std::uint8_t>(s[1]);
            p[2] = static_cast<std::uint8_t>(s[0]);
        }
    }
    return raster;
}

// A smooth picture that lossy coding keeps close.
Samples smooth(int x, int y)
{
    // Stays within 8 bits for x up to 107 and y up to 100. At 64 x 48 red ends at 166 and green at
    // 106.
    return {static_cast<std::uint16_t>(40 + 2 * x), static_cast<std::uint16_t>(200 - 2 * y), 90, 255};
}

// Four flat quadrants, so that any turn or mirror shows.
Samples quadrants(int x, int y, int width, int height)
{
    const bool right = x >= width / 2, bottom = y >= height / 2;
    static constexpr Samples colours[4] = {
        {230, 30, 30, 255}, {30, 200, 40, 255}, {40, 50, 220, 255}, {240, 230, 40, 255}};
    // The index counts the quadrants row by row: top left 0, top right 1, bottom left 2, bottom
    // right 3.
    return colours[(bottom ? 2 : 0) + (right ? 1 : 0)];
}

// Averages the absolute difference over the bytes of two 24-bit rasters. Rasters of different size
// give 255, the largest mean there can be, so that callers fail their threshold and no row is read
// past its end.
double mean_difference(const TBitmap& a, const TBitmap& b)
{
    EXPECT_EQ(a.width(), b.width());
    EXPECT_EQ(a.height(), b.height());
    if (a.width() != b.width() || a.height() != b.height())
        return 255;
    double sum = 0;
    for (std::int32_t y = 0; y < a.height(); ++y)
        for (std::int32_t i = 0; i < a.width() * 3; ++i)
            sum += std::abs(a.row(y)[i] - b.row(y)[i]);
    return sum / (3.0 * a.width() * a.height());
}

// A sum of absolute differences is zero only when no byte differs, so this is an exact comparison
// of size and pixels.
bool same_pixels(const TBitmap& a, const TBitmap& b)
{
    return mean_difference(a, b) == 0;
}

// Compares colour alone; the fourth sample is ignored.
void expect_near(ColourEntry pixel, Samples rgb, int tolerance)
{
    EXPECT_NEAR(pixel.red, rgb[0], tolerance);
    EXPECT_NEAR(pixel.green, rgb[1], tolerance);
    EXPECT_NEAR(pixel.blue, rgb[2], tolerance);
}

TEST(HeifCodec, ResultsRoundTripInTheCompressionOfTheirCodec)
{
    const TBitmap raster = raster_of(64, 48, smooth);
    for (const auto& [compression, mime] : {std::pair{HeifCompression::hevc, "image/heic"},
                                           std::pair{HeifCompression::av1, "image/avif"}}) {
        SCOPED_TRACE(mime);
        const HeifCodec codec(compression);
        ByteSink sink;
        codec.encode(raster, {}, {}, sink);
        const std::vector<std::uint8_t> file = sink.take();
        const test::HeifFacts facts = test::heif_facts(file);
        EXPECT_EQ(facts.mime, mime);
        EXPECT_FALSE(facts.alpha);

        // Either codec reads either compression.
        const Opened reader(file);
        const ImageHeader& header = reader->header();
        EXPECT_EQ(header.width, 64);
        EXPECT_EQ(header.height, 48);
        EXPECT_EQ(header.layout, RowLayout::bgr);
        EXPECT_EQ(header.orientation, 1);
        EXPECT_EQ(header.max_shrink, 1);
        EXPECT_GE(header.buffer_pixels, 64 * 48);
        // The mean may be off by less than two levels, since this encoding is lossy and an exact
        // comparison would fail.
        EXPECT_LT(mean_difference(whole_picture(*reader), raster), 2.0);
    }
}

TEST(HeifCodec, IrotAndImirTurnThePictureOnceWhateverItsExifSays)
{
    constexpr int width = 32, height = 16;
    const auto pixel = [](int x, int y) { return quadrants(x, y, width, height); };
    // The picture as stored, before any turn. The expected result is made from it with upright,
    // and since the file is lossless the two must agree byte for byte. Being twice as wide as
    // high, it also shows a missed quarter turn by its size.
    const TBitmap stored = raster_of(width, height, pixel);
    // The EXIF says 6 in every file; a HEIF viewer goes by irot and imir alone.
    for (const int orientation : {1, 2, 3, 5, 6, 8}) {
        SCOPED_TRACE(orientation);
        HeifPicture picture{.width = width, .height = height, .lossless = true, .pixel = pixel};
        picture.orientation = orientation;
        picture.exif = test::make_exif({.orientation = 6});
        const Opened reader(test::make_heif(picture));
        const ImageHeader& header = reader->header();
        // The pixels are delivered already turned, so both the header and the EXIF have to say 1.
        // If the 6 were left in, whoever used the metadata later would turn the picture a second
        // time.
        EXPECT_EQ(header.orientation, 1);
        EXPECT_EQ(exif_orientation(header.metadata.exif), 1);
        // Only the orientation may be rewritten: another field of the same EXIF has to come
        // through with its text intact.
        EXPECT_EQ(test::read_exif_directory(header.metadata.exif, 8).value().fields.at(0x010F).text, "Canon EOS");
        EXPECT_TRUE(same_pixels(whole_picture(*reader), upright(stored, orientation)));
    }
}

TEST(HeifCodec, AResultWithAnExifOrientationIsWrittenWithIrotAndImir)
{
    const TBitmap raster = raster_of(48, 32, [](int x, int y) { return quadrants(x, y, 48, 32); });
    // A quarter turn, a mirror, and a turn together with a mirror, so that irot and imir are
    // needed both singly and combined.
    for (const int orientation : {6, 2, 7}) {
        SCOPED_TRACE(orientation);
        EncodeOptions options;
        options.metadata.exif = orientation_only_exif(orientation);
        ByteSink sink;
        heic().encode(raster, {}, options, sink);
        // The raster went in unturned with its orientation in the EXIF. Read back, it must be
        // upright with an EXIF orientation of 1, which shows that the turn moved into the file's
        // own properties and is applied once.
        const Opened reader(sink.take());
        EXPECT_EQ(exif_orientation(reader->header().metadata.exif), 1);
        EXPECT_LT(mean_difference(whole_picture(*reader), upright(raster, orientation)), 3.0);
    }
}

TEST(HeifCodec, AGridPictureIsAssembledFromItsTilesAndCut)
{
    // iPhone style: tiles of one size, the grid's right and bottom edges cut off.
    constexpr Samples colours[4] = {{230, 30, 30, 255}, {30, 200, 40, 255}, {40, 50, 220, 255}, {240, 230, 40, 255}};
    std::vector<test::HevcTile> tiles;
    for (const Samples& colour : colours) {
        tiles.push_back(test::hevc_tile(
            test::make_heif({.width = 64, .height = 64, .pixel = [&](int, int) { return colour; }})));
    }
    // Two by two tiles of 64 make a canvas of 128 x 128, of which 120 x 100 is shown. The cut
    // takes 8 columns off the right and 28 rows off the bottom.
    const Opened reader(test::grid_file(tiles, 2, 2, 64, 64, 120, 100));
    EXPECT_EQ(reader->header().width, 120);
    EXPECT_EQ(reader->header().height, 100);
    const TBitmap picture = whole_picture(*reader);
    ASSERT_EQ(picture.width(), 120);
    // The points lie on both sides of the seams at 64 and in the last visible column and row. A
    // tile put in the wrong place, or one shifted by a single pixel, gives a neighbour's colour.
    for (const auto& [x, y, tile] : {std::tuple{0, 0, 0}, {63, 63, 0}, {64, 0, 1}, {119, 63, 1}, {0, 64, 2},
                                     {63, 99, 2}, {64, 64, 3}, {119, 99, 3}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        expect_near(picture.pixel(x, y), colours[tile], 4);
    }
}

TEST(HeifCodec, TenBitSamplesAreRoundedToTheNearestEightBitLevel)
{
    // 3 and 7 are where cutting the low bits off would give one level less.
    constexpr std::uint16_t values[] = {0, 3, 7, 514, 700, 1019, 1021, 1023};
    // Each channel takes its value from a different place in the list, so swapped channels would
    // show as well. Alpha is 1023, the full value at 10 bits.
    HeifPicture picture{.width = 16, .height = 8, .bits = 10, .lossless = true, .pixel = [&](int x, int y) {
                            const std::uint16_t v = values[(x + y) % 8];
                            return Samples{v, values[(x + 3) % 8], values[y % 8], 1023};
                        }};
    const TBitmap decoded = decode(test::make_heif(picture));
    ASSERT_EQ(decoded.width(), 16);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const Samples deep = picture.pixel(x, y);
            // The reference scales by 255 / 1023 and rounds. 3 gives 0.75 and so 1, where dropping
            // two bits gives 0; 700 gives 174.49 and so 174, where dropping two bits gives 175.
            const auto eight = [](std::uint16_t v) { return static_cast<int>(std::lround(v * 255.0 / 1023)); };
            const ColourEntry pixel = decoded.pixel(x, y);
            ASSERT_EQ(pixel.red, eight(deep[0])) << x << "," << y;
            ASSERT_EQ(pixel.green, eight(deep[1])) << x << "," << y;
            ASSERT_EQ(pixel.blue, eight(deep[2])) << x << "," << y;
        }
    }
}

TEST(HeifCodec, AlphaComesAsStraightBgraAndIsLaidOverWhiteForTheRun)
{
    // Alpha runs from 0 to 255 in steps of 17 across the 16 columns and blue depends on the row,
    // so a sample from the wrong row or column would be noticed.
    HeifPicture picture{.width = 16, .height = 8, .alpha = true, .lossless = true, .pixel = [](int x, int y) {
                            return Samples{200, 100, static_cast<std::uint16_t>(10 * y),
                                           static_cast<std::uint16_t>(17 * x)};
                        }};
    const std::vector<std::uint8_t> file = test::make_heif(picture);
    const KeptRows rows = read_rows(file);
    ASSERT_EQ(rows.rows.size(), 8u);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const std::uint8_t* p = rows.rows[static_cast<std::size_t>(y)].data() + 4 * x;
            // The colour must be untouched at each alpha, even in column 0 where alpha is 0: the
            // reader itself blends nothing.
            EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{10 * y, 100, 200, 17 * x}));
        }
    }
    // Transparent on the left, so white; opaque on the right, its own colour.
    const TBitmap laid = decode(file);
    expect_near(laid.pixel(0, 0), {255, 255, 255, 0}, 0);
    expect_near(laid.pixel(15, 7), {200, 100, 70, 0}, 0);

    // Colours stored multiplied by their alpha come out straight.
    picture.premultiplied = true;
    picture.pixel = [](int x, int) {
        return Samples{static_cast<std::uint16_t>(x * 10), 0, static_cast<std::uint16_t>(x * 5),
                       static_cast<std::uint16_t>(x * 17)};
    };
    const KeptRows straight = read_rows(test::make_heif(picture));
    ASSERT_EQ(straight.rows.size(), 8u);
    // Column 0 is left out because its alpha is 0 and no colour can be recovered from it.
    for (int x = 1; x < 16; ++x) {
        const std::uint8_t* p = straight.rows[3].data() + 4 * x;
        EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{75, 0, 150, 17 * x}));
    }
}

TEST(HeifCodec, TransparentRastersAreWrittenWithAlphaAndOthersWithout)
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits32, 32, 16);
    // Both encodings below use the same pixels, fourth byte included. This flag alone decides
    // whether the file gets an alpha image.
    raster.set_transparent(true);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            std::uint8_t* p = raster.row(y) + 4 * x;
            p[0] = 50, p[1] = 150, p[2] = 220, p[3] = static_cast<std::uint8_t>(x < 16 ? 0 : 255);
        }
    for (const HeifCompression compression : {HeifCompression::hevc, HeifCompression::av1}) {
        const HeifCodec codec(compression);
        ByteSink with_alpha;
        codec.encode(raster, {}, {}, with_alpha);
        const std::vector<std::uint8_t> file = with_alpha.take();
        EXPECT_TRUE(test::heif_facts(file).alpha);
        const KeptRows rows = read_rows(file);
        ASSERT_EQ(rows.rows.size(), 16u);
        // Pixels 4 and 28 lie well inside the transparent and the opaque half, away from the edge
        // at 16 that lossy coding may blur. Offset 3 is alpha and offset 2 is red.
        EXPECT_NEAR(rows.rows[8][4 * 4 + 3], 0, 3);
        EXPECT_NEAR(rows.rows[8][4 * 28 + 3], 255, 3);
        EXPECT_NEAR(rows.rows[8][4 * 28 + 2], 220, 4);

        raster.set_transparent(false);
        ByteSink without;
        codec.encode(raster, {}, {}, without);
        EXPECT_FALSE(test::heif_facts(without.take()).alpha);
        // Puts the flag back for the next compression, which uses the same raster.
        raster.set_transparent(true);
    }
}

// sRGB's encoding and decoding curves.
double linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
// The inverse of the curve above, on values from 0 to 1. The limits belong together: 0.04045 /
// 12.92 is 0.0031308, where both curves change from a straight line to a power.
double encoded(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

TEST(HeifCodec, ADisplayP3PictureShowsTheSameSrgbColourInEveryResult)
{
    // An sRGB colour, and the same colour in Display P3 (D65, sRGB's curve).
    const Samples srgb{200, 120, 60, 255};
    // Converts linear sRGB to linear Display P3. Each row adds up to 1, so white and greys keep
    // their values and only colours move.
    constexpr double to_p3[3][3] = {
        {0.822462, 0.177538, 0.0}, {0.033194, 0.966806, 0.0}, {0.017083, 0.072397, 0.910520}};
    Samples p3{0, 0, 0, 255};
    for (int row = 0; row < 3; ++row) {
        double sum = 0;
        // The matrix holds for linear light, so each component is decoded before the sum and the
        // result is encoded again afterwards.
        for (int column = 0; column < 3; ++column)
            sum += to_p3[row][column] * linear(srgb[static_cast<std::size_t>(column)] / 255.0);
        p3[static_cast<std::size_t>(row)] = static_cast<std::uint16_t>(std::lround(encoded(sum) * 255));
    }
    // Makes sure the conversion has something to do. Red goes from 200 to 189, far more than the
    // tolerance of 2, so a reader that ignored the primaries would fail below.
    ASSERT_NE(p3[0], srgb[0]);

    HeifPicture picture{.width = 16, .height = 16, .lossless = true, .pixel = [&](int, int) { return p3; }};
    picture.primaries = heif_color_primaries_SMPTE_EG_432_1;
    const Opened reader(test::make_heif(picture));
    const ImageHeader header = reader->header();
    // The pixels are already converted to sRGB, so no profile may go with them; a viewer that
    // applied one would shift the colours again.
    EXPECT_TRUE(header.metadata.icc_profile.empty());
    const TBitmap decoded = whole_picture(*reader);
    expect_near(decoded.pixel(8, 8), srgb, 2);

    // Written as JPEG, read back: the same colour, with nothing to apply.
    const JpegCodec jpeg;
    ByteSink sink;
    // The metadata read from the HEIF file is handed on as it is, as when a result is written in
    // another format. The JPEG must then show the same colour with no profile either.
    jpeg.encode(decoded, {}, EncodeOptions{header.metadata}, sink);
    const std::vector<std::uint8_t> jpeg_file = sink.take();
    const std::unique_ptr<ImageReader> jpeg_reader = jpeg.open(jpeg_file, {});
    EXPECT_TRUE(jpeg_reader->header().metadata.icc_profile.empty());
    expect_near(whole_picture(*jpeg_reader).pixel(8, 8), srgb, 2);
}

TEST(HeifCodec, UnspecifiedPrimariesAreSrgbsButTheirTransferStillCounts)
{
    // Linear light of an sRGB colour, stored at 8 bits: the colour comes
    // back within what 8 linear bits can hold.
    const double srgb[3] = {200, 120, 60};
    Samples stored{0, 0, 0, 255};
    // Stores the linear values rounded to 8 bits, which is coarse in the darks: 60 becomes 12, and
    // 12 encodes back to 61.
    for (std::size_t c = 0; c < 3; ++c)
        stored[c] = static_cast<std::uint16_t>(std::lround(linear(srgb[c] / 255) * 255));
    HeifPicture picture{.width = 16, .height = 16, .lossless = true, .pixel = [&](int, int) { return stored; }};
    picture.primaries = heif_color_primaries_unspecified;
    picture.transfer = heif_transfer_characteristic_linear;
    const TBitmap decoded = decode(test::make_heif(picture));
    const ColourEntry pixel = decoded.pixel(8, 8);
    const int channel[3] = {pixel.red, pixel.green, pixel.blue};
    // The expected value comes from the rounded sample, not from the colour it began as, so the
    // loss made in storing is not counted against the reader.
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(channel[c], std::lround(encoded(stored[c] / 255.0) * 255), 1) << c;
    EXPECT_NEAR(channel[0], 200, 2);

    // Reserved primaries (set in the file, since libheif itself leaks when
    // asked to write them) name no colour space: the picture is read as
    // libheif gives it, and the description libheif hands back beside its
    // error is freed (the leak checker sees it otherwise).
    picture.primaries = heif_color_primaries_ITU_R_BT_709_5;
    std::vector<std::uint8_t> file = test::make_heif(picture);
    const std::string nclx = "colrnclx";
    const auto colr = std::search(file.begin(), file.end(), nclx.begin(), nclx.end());
    ASSERT_NE(colr, file.end());
    colr[static_cast<std::ptrdiff_t>(nclx.size()) + 1] = 3;  // the primaries' low byte
    // Only the width is checked, because the colours of such a picture are not laid down; what
    // counts is that it is read and not refused.
    EXPECT_EQ(decode(file).width(), 16);
}

TEST(HeifCodec, AnIccProfileIsKeptAndThePixelsLeftAsTheyAre)
{
    const std::vector<std::uint8_t> profile = test::test_icc_profile(200);
    HeifPicture picture{.width = 16, .height = 16, .lossless = true, .pixel = [](int, int) {
                            return Samples{200, 120, 60, 255};
                        }};
    // The file carries both P3 primaries and a profile. Without the profile these pixels would be
    // converted to sRGB; with it they must stay exactly as stored, because the profile that
    // describes them is passed on.
    picture.primaries = heif_color_primaries_SMPTE_EG_432_1;
    picture.icc = profile;
    const Opened reader(test::make_heif(picture));
    EXPECT_EQ(reader->header().metadata.icc_profile, profile);
    expect_near(whole_picture(*reader).pixel(8, 8), {200, 120, 60, 255}, 0);
}

TEST(HeifCodec, ExifXmpAndIccSurviveARoundTrip)
{
    EncodeOptions options;
    options.metadata.exif = test::make_exif({});
    options.metadata.xmp = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF/></x:xmpmeta>)";
    options.metadata.icc_profile = test::test_icc_profile(300);
    const TBitmap raster = raster_of(32, 16, smooth);
    for (const HeifCompression compression : {HeifCompression::hevc, HeifCompression::av1}) {
        const HeifCodec codec(compression);
        ByteSink sink;
        codec.encode(raster, {}, options, sink);
        const Opened reader(sink.take());
        const PhotoMetadata& metadata = reader->header().metadata;
        // The three blocks are compared whole, so padding, a dropped prefix or a rewritten field
        // would count as a difference.
        EXPECT_EQ(metadata.exif, options.metadata.exif);
        EXPECT_EQ(metadata.xmp, options.metadata.xmp);
        EXPECT_EQ(metadata.icc_profile, options.metadata.icc_profile);
    }
}

TEST(HeifCodec, DamagedFilesGiveTheirCause)
{
    const std::vector<std::uint8_t> file = test::make_heif({});
    auto cut = [&](std::size_t size) {
        return std::vector<std::uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
    };
    std::vector<std::uint8_t> no_meta = file;
    const std::size_t meta = static_cast<std::size_t>(
        std::search(file.begin(), file.end(), std::begin("meta"), std::end("meta") - 1) - file.begin());
    // Changes the type but leaves the size, so the boxes still follow each other correctly and
    // only the meta box is missing.
    no_meta[meta] = 'x';
    // Its boxes whole, but no meta box among them: the file type box alone,
    // or followed by the media data.
    const std::size_t file_type = load_u32(file.data(), ByteOrder::big);
    const std::size_t meta_size = load_u32(file.data() + meta - 4, ByteOrder::big);
    std::vector<std::uint8_t> without_meta(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file_type));
    // Adds what follows the meta box. Its start is four bytes before its type, so start plus size
    // is the first byte after it.
    without_meta.insert(without_meta.end(), file.begin() + static_cast<std::ptrdiff_t>(meta - 4 + meta_size),
                        file.end());
    // A meta box that is whole but cannot be read (its HEVC configuration
    // cut to 12 bytes): libheif says there is no meta box, yet the file is HEIF.
    std::vector<std::uint8_t> damaged_meta = file;
    const std::size_t configuration = static_cast<std::size_t>(
        std::search(file.begin(), file.end(), std::begin("hvcC"), std::end("hvcC") - 1) - file.begin());
    // Writes 12 as the box's length, high byte first: 8 bytes of header leave 4 of content.
    damaged_meta[configuration - 4] = 0;
    damaged_meta[configuration - 3] = 0;
    damaged_meta[configuration - 2] = 0;
    damaged_meta[configuration - 1] = 12;
    const std::vector<std::uint8_t> jpeg_start{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
    // Where a file ends decides its cause. A cut inside a box is cut_short, while a cut exactly at
    // the end of the file type box leaves only whole boxes and is not_heif. Empty input and other
    // formats are not_heif as well.
    const std::pair<std::vector<std::uint8_t>, HeifFailure> cases[] = {
        {{}, HeifFailure::not_heif},
        {std::vector<std::uint8_t>(500, 7), HeifFailure::not_heif},
        {jpeg_start, HeifFailure::not_heif},
        {cut(20), HeifFailure::cut_short},
        {cut(100), HeifFailure::cut_short},
        {cut(file.size() / 2), HeifFailure::cut_short},
        {cut(file.size() - 10), HeifFailure::cut_short},
        {no_meta, HeifFailure::not_heif},
        {without_meta, HeifFailure::not_heif},
        {cut(file_type), HeifFailure::not_heif},
        {damaged_meta, HeifFailure::damaged},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cause_of(cases[i].first), make_error_code(cases[i].second));
    }
}

TEST(HeifCodec, AHeaderLargerThanTheLimitIsRefusedBeforeDecoding)
{
    // A grid that claims 4000 x 3000 pixels of four small tiles: refused by
    // its size alone.
    std::vector<test::HevcTile> tiles(4, test::hevc_tile(test::make_heif({.width = 64, .height = 64})));
    const Opened reader(test::grid_file(tiles, 2, 2, 64, 64, 4000, 3000));
    RunSettings settings;
    // One megapixel against the 12 million pixels of the header. Opening succeeds; the refusal
    // must come from resized_picture, with the engine's own cause and not the codec's.
    settings.max_megapixels = 1;
    PixelPool pixels(std::int64_t{1} << 30);
    try {
        resized_picture(*reader, settings, pixels);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.cause(), make_error_code(EngineFailure::picture_too_large));
    }

    // A grid whose own data claims more than its header (the header's
    // 32000 x 1 within any limit, the grid's 32064 x 32064 not): refused
    // once opened, before anything is decoded, with a limit or without.
    for (const auto& [header_width, header_height] : {std::pair{120, 100}, std::pair{32000, 1}}) {
        // The last two arguments are the size in the header, and the two before them the size that
        // the grid's own data claims.
        const std::vector<std::uint8_t> lying =
            test::grid_file(tiles, 2, 2, 64, 64, 32064, 32064, header_width, header_height);
        for (const std::int64_t limit : {std::int64_t{0}, std::int64_t{400'000'000}})
            EXPECT_EQ(cause_of(lying, DecodeLimits{limit}), make_error_code(HeifFailure::too_large)) << limit;
    }

    // Every picture made on the way counts: the tiles each, and all of them
    // together (a tile named many times counts as often).
    const std::vector<std::uint8_t> grid = test::grid_file(tiles, 2, 2, 64, 64, 120, 100);
    // The limit itself is allowed and one pixel less is not. The four tiles hold 16,384 pixels
    // between them and still pass at 12,000, so their total is not held to the bare limit.
    EXPECT_EQ(cause_of(grid, DecodeLimits{120 * 100}), std::error_code());
    EXPECT_EQ(cause_of(grid, DecodeLimits{120 * 100 - 1}), make_error_code(HeifFailure::too_large));
    std::vector<test::HevcTile> many(64, tiles[0]);
    // The picture shown is only 120 x 100, but 64 tiles of 64 x 64 come to 262,144 pixels, well
    // over the limit of 100,000.
    EXPECT_EQ(cause_of(test::grid_file(many, 8, 8, 64, 64, 120, 100), DecodeLimits{100'000}),
              make_error_code(HeifFailure::too_large));

    // The default picture is 64 x 48: refused at 40 pixels and read at exactly its own 3,072.
    EXPECT_EQ(cause_of(test::make_heif({}), DecodeLimits{40}), make_error_code(HeifFailure::too_large));
    EXPECT_EQ(cause_of(test::make_heif({}), DecodeLimits{64 * 48}), std::error_code());
}

TEST(HeifCodec, GridsOfAnyShapeWithinTheLimitAreRead)
{
    // The tile is encoded once and repeated for each place in the grid, which keeps a test with up
    // to 256 tiles quick to set up.
    const test::HevcTile tile = test::hevc_tile(test::make_heif({.width = 512, .height = 512}));
    const struct {
        int rows, columns, width, height;
    } grids[] = {
        {16, 16, 8000, 8000},  // tiles padded by 192 pixels each way
        {1, 66, 33500, 500},   // a side longer than libheif's default limit
    };
    for (const auto& g : grids) {
        SCOPED_TRACE(testing::Message() << g.width << " x " << g.height);
        const std::vector<test::HevcTile> tiles(static_cast<std::size_t>(g.rows * g.columns), tile);
        const std::vector<std::uint8_t> file = test::grid_file(tiles, g.rows, g.columns, 512, 512, g.width, g.height);
        // Opened passes no limits, so the reader is made directly here. The file is a local of the
        // same loop turn, declared earlier, and so outlives it.
        const auto reader = heic().open(file, DecodeLimits{400'000'000});
        RunSettings settings;
        // Reducing to one percent means the result stays small, 80 x 80 and 335 x 5, although the
        // whole grid is read to make it.
        settings.size = Percentage{1};
        PixelPool pixels(pixel_limit(settings));
        const TBitmap result = resized_picture(*reader, settings, pixels);
        EXPECT_EQ(result.width(), g.width / 100);
        EXPECT_EQ(result.height(), g.height / 100);
    }
}

TEST(HeifCodec, FailureTextsNameTheCauseAndLibheifsReason)
{
    try {
        decode(std::vector<std::uint8_t>(100, 7));
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        // Finding the text at position 0 means the message starts with it. What follows is
        // libheif's own wording and is left unchecked.
        EXPECT_EQ(std::string(error.what()).rfind("Not a HEIF or AVIF file: ", 0), 0u) << error.what();
    }
}

}  // namespace
}  // namespace fv
