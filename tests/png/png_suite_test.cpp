// The public PNG suite and a collection of files that once crashed decoders.
#include "pixels/halftone_stretch.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "png/png_codec.h"
#include "png/png_io.h"
#include "run/file_job.h"
#include "run/pixel_pool.h"

#include "png_maker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fv {
namespace {

namespace fs = std::filesystem;

// Looks only in the folder itself and matches the extension in lower case. The order of the result
// is up to the file system, so tests must not depend on it.
std::vector<fs::path> png_files(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".png")
            files.push_back(entry.path());
    return files;
}

// Keeps the 8-byte signature and copies each remaining chunk with its own checksum, so nothing has
// to be recomputed. A chunk takes up 12 bytes besides its data: 4 each for length, type and
// checksum. One with 100 bytes of data is 112 long.
std::vector<std::uint8_t> without_chunks(const std::vector<std::uint8_t>& file, const std::set<std::string>& types)
{
    std::vector<std::uint8_t> kept(file.begin(), file.begin() + 8);
    for (const auto& chunk : test::list_chunks(file)) {
        const auto begin = file.begin() + static_cast<std::ptrdiff_t>(chunk.offset);
        if (!types.contains(chunk.type))
            kept.insert(kept.end(), begin, begin + 12 + chunk.length);
    }
    return kept;
}

const fs::path suite = fs::path(FV_FIXTURES_DIR) / "png" / "pngsuite";

TEST(PngSuite, EveryImageDecodesAndInterlacedTwinsMatch)
{
    const auto files = png_files(suite);
    // A wrong or half-filled folder would otherwise let the loop pass with little or nothing
    // checked.
    ASSERT_GE(files.size(), 50u);
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        TBitmap raster;
        ASSERT_NO_THROW(ReadPngIntoRaster(raster, path.string(), true));
        EXPECT_EQ(raster.width(), 32);
        EXPECT_EQ(raster.height(), 32);
        EXPECT_EQ(raster.pixel_format(), PixelFormat::bits24);
        // Only the non-interlaced "ftb…" files carry a background colour.
        const std::string plain = name[0] == 'i' ? name.substr(1) : name;
        // The full name is tested, so an interlaced file must come out without a background
        // whatever its twin has.
        EXPECT_EQ(raster.transparent(), name.starts_with("ftb"));

        // The interlaced files lack the gamma and background chunks of their
        // twins; without them both must decode to the same pixels.
        if (name[0] != 'i')
            continue;
        // With gAMA and bKGD removed, the twin gets no gamma correction and any alpha is laid over
        // white, just as in the interlaced file.
        TBitmap twin;
        ReadPngBytesIntoRaster(twin, without_chunks(read_whole_file((suite / plain).string()), {"gAMA", "bKGD"}), true);
        for (std::int32_t y = 0; y < 32; ++y)
            ASSERT_EQ(std::memcmp(raster.row(y), twin.row(y), 32 * 3), 0) << "row " << y;
    }
}

TEST(PngSuite, TheCodecsRowsGiveThePictureOfTheImageModelWholeOrStretched)
{
    const PngCodec codec;
    for (const auto& path : png_files(suite)) {
        const std::vector<std::uint8_t> file = read_whole_file(path.string());
        // Whole, and cut off in its image data.
        for (const std::size_t length : {file.size(), file.size() * 2 / 3}) {
            const std::span<const std::uint8_t> bytes(file.data(), length);
            TBitmap whole;
            try {
                ReadPngBytesIntoRaster(whole, bytes, true);
            } catch (const Error&) {
                continue;  // cut before the image data: nothing to compare
            }
            SCOPED_TRACE(testing::Message() << path.filename() << " of " << length << " bytes");
            // Nothing is caught here: where the image model could read the bytes, the codec must
            // read them too, cut short or not.
            const TBitmap rows = whole_picture(*codec.open(bytes, {}));
            ASSERT_EQ(rows.width(), whole.width());
            for (std::int32_t y = 0; y < whole.height(); ++y)
                ASSERT_EQ(std::memcmp(rows.row(y), whole.row(y), static_cast<std::size_t>(whole.width()) * 3), 0) << y;

            // One size smaller than the 32 × 32 originals, one equal and one larger, the first and
            // last with other proportions.
            for (const auto& [w, h] : {std::pair{13, 9}, std::pair{32, 32}, std::pair{45, 70}}) {
                SCOPED_TRACE(testing::Message() << "to " << w << " x " << h);
                TBitmap expected;
                // The target's size tells halftone_stretch how far to scale, so it is allocated
                // first. The result is the reference for the streamed rows, which must match it
                // byte for byte.
                expected.allocate(PixelFormat::bits24, w, h);
                halftone_stretch(whole, expected);
                RunSettings settings;
                settings.size = Lengths{w, h};
                // The braces widen the setting to 64 bits before it is multiplied by a million, so
                // a large limit can't overflow an int.
                PixelPool pixels(std::int64_t{settings.max_megapixels} * 1'000'000);
                // A new reader is opened for each size, so no run depends on rows taken by an
                // earlier one.
                const auto reader = codec.open(bytes, {});
                const TBitmap streamed = resized_picture(*reader, settings, pixels);
                ASSERT_EQ(streamed.width(), w);
                for (std::int32_t y = 0; y < h; ++y)
                    ASSERT_EQ(std::memcmp(streamed.row(y), expected.row(y), static_cast<std::size_t>(w) * 3), 0) << y;
            }
        }
    }
}

TEST(PngSuite, CrashersFailCleanly)
{
    const auto files = png_files(fs::path(FV_FIXTURES_DIR) / "png" / "crashers");
    // Without files the loop would check nothing and still pass.
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        TBitmap raster;
        // Empty ancillary chunks around a sound image: libpng drops them, the
        // picture stays. An image data chunk longer than the file is a file
        // cut short: what it holds is read.
        if (name == "empty_ancillary_chunks.png" || name == "huge_IDAT.png") {
            ASSERT_NO_THROW(ReadPngIntoRaster(raster, path.string(), true));
            EXPECT_FALSE(raster.empty());
            continue;
        }
        try {
            ReadPngIntoRaster(raster, path.string(), true);
            ADD_FAILURE() << "decoded";
        } catch (const Error& error) {
            // Which error it is doesn't matter, only that it is an Error with some message. An
            // exception of another type would leave the handler and fail the test.
            EXPECT_STRNE(error.what(), "");
        }
        // The raster started out empty, so a failed read must not leave a partly decoded picture
        // in it.
        EXPECT_TRUE(raster.empty());
    }
}

}  // namespace
}  // namespace fv
