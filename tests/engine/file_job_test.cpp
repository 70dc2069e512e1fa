/*
 * Checks how resized_picture treats alpha when default settings shrink a 2 × 2 picture to one
 * pixel, with alpha either laid over a background or kept. The picture comes from a reader in
 * memory, so no codec or file takes part, and the expected values can be worked out by hand from
 * one opaque and one transparent column.
 */
#include "engine/file_job.h"

#include "support/decode.h"

#include <gtest/gtest.h>

#include <cstring>

namespace fv {
namespace {

// A picture given as its rows of blue, green, red, alpha.
class AlphaReader final : public ImageReader {
public:
    AlphaReader(std::int32_t width, std::vector<std::uint8_t> pixels, std::optional<Rgb> background = {})
        : pixels_(std::move(pixels))
    {
        header_.width = width;
        // The height follows from the byte count: 16 bytes at 4 a pixel and width 2 give 2 rows.
        // The width must not be zero, and the size comes from pixels_ because the parameter has
        // been moved from.
        header_.height = static_cast<std::int32_t>(pixels_.size() / 4 / static_cast<std::size_t>(width));
        header_.layout = RowLayout::bgra;
        header_.background = background;
    }
    const ImageHeader& header() const noexcept override { return header_; }
    void read(int, RowSink& rows) override
    {
        const std::size_t bytes = static_cast<std::size_t>(header_.width) * 4;
        for (std::int32_t y = 0; y < header_.height; ++y) {
            std::uint8_t* row = rows.next_row();
            std::memcpy(row, pixels_.data() + bytes * static_cast<std::size_t>(y), bytes);
            rows.add_row(row);
        }
    }

private:
    std::vector<std::uint8_t> pixels_;
    ImageHeader header_;
};

TBitmap halved(ImageReader& reader, bool keep_alpha)
{
    RunSettings settings;
    PixelPool pixels(400'000'000, Language::english);
    return resized_picture(reader, settings, pixels, keep_alpha);
}

// Opaque red beside transparent black, as icons store their empty corners.
const std::vector<std::uint8_t> red_and_nothing = {0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0};

TEST(ResizedPicture, AlphaIsLaidOverWhiteOrTheFilesBackground)
{
    AlphaReader on_white(2, red_and_nothing);
    const TBitmap white = halved(on_white, false);
    ASSERT_EQ(white.pixel_format(), PixelFormat::bits24);
    // Red beside white averages to 255 in red and 127.5, rounded up to 128, in blue and green.
    EXPECT_EQ(white.pixel(0, 0), (ColourEntry{128, 128, 255, 0}));

    AlphaReader on_green(2, red_and_nothing, Rgb{0, 255, 0});
    EXPECT_EQ(halved(on_green, false).pixel(0, 0), (ColourEntry{0, 128, 128, 0}));
}

TEST(ResizedPicture, KeptAlphaIsAveragedByHowMuchOfEachPixelShows)
{
    AlphaReader reader(2, red_and_nothing);
    const TBitmap kept = halved(reader, true);
    ASSERT_EQ(kept.pixel_format(), PixelFormat::bits32);
    EXPECT_TRUE(kept.transparent());
    ASSERT_EQ(kept.width(), 1);
    // Half covered by red: red, half transparent, not a darker red.
    const std::uint8_t* pixel = kept.row(0);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 0);
    // Colour is weighted by alpha: (255 × 255 + 0 × 0) / (255 + 0) = 255, where a plain average
    // would give 128.
    EXPECT_EQ(pixel[2], 255);
    EXPECT_EQ(pixel[3], 128);
}

}  // namespace
}  // namespace fv
