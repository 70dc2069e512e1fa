#include "heif/heif_rows.h"

#include "heif/heif_errors.h"
#include "platform/byte_order.h"

#include <libheif/heif.h>

#include <algorithm>
#include <vector>

namespace fv {

namespace {

// Every 16-bit value to its nearest 8-bit level at this depth; values above
// the depth's largest count as the largest.
std::vector<std::uint8_t> rounding_table(int bits)
{
    const std::uint32_t largest = (std::uint32_t{1} << bits) - 1;
    std::vector<std::uint8_t> table(1 << 16);
    for (std::uint32_t value = 0; value < table.size(); ++value)
        table[value] = static_cast<std::uint8_t>((std::min(value, largest) * 255 + largest / 2) / largest);
    return table;
}

void round_samples(const std::uint8_t* deep, std::uint8_t* samples, std::size_t count,
                   const std::uint8_t* table) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = table[load_u16(deep + 2 * i)];
}

template <int channels>
void swap_pixels(const std::uint8_t* rgb, std::uint8_t* bgr, std::int32_t width) noexcept
{
    for (std::int32_t x = 0; x < width; ++x, rgb += channels, bgr += channels) {
        bgr[0] = rgb[2];
        bgr[1] = rgb[1];
        bgr[2] = rgb[0];
        if constexpr (channels == 4)
            bgr[3] = rgb[3];
    }
}

[[noreturn]] void fail_mismatch()
{
    throw Error(HeifFailure::decoding, "The HEIF picture cannot be decoded: it came out other than its header said");
}

}  // namespace

void swap_red_blue(const std::uint8_t* from, std::uint8_t* to, std::int32_t width, RowLayout layout) noexcept
{
    if (layout == RowLayout::bgra)
        swap_pixels<4>(from, to, width);
    else
        swap_pixels<3>(from, to, width);
}

void deliver_rows(const heif_image* image, std::int32_t width, std::int32_t height, RowLayout layout,
                  const SrgbTransform* colour, RowSink& rows)
{
    const int bits = heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
    const bool deep = bits > 8;
    const std::size_t samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels(layout));
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    if (plane == nullptr || heif_image_get_width(image, heif_channel_interleaved) != width ||
        heif_image_get_height(image, heif_channel_interleaved) != height || (bits != 8 && !(deep && bits <= 16)) ||
        stride < 0 || static_cast<std::size_t>(stride) < samples * (deep ? 2 : 1))
        fail_mismatch();

    const std::vector<std::uint8_t> table = deep ? rounding_table(bits) : std::vector<std::uint8_t>();
    std::vector<std::uint8_t> rounded(deep ? samples : 0);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* rgb = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        if (deep) {
            round_samples(rgb, rounded.data(), samples, table.data());
            rgb = rounded.data();
        }
        std::uint8_t* bgr = rows.next_row();
        if (colour != nullptr)
            colour->convert(rgb, bgr, width);
        else
            swap_red_blue(rgb, bgr, width, layout);
        rows.add_row(bgr);
    }
}

}  // namespace fv
