/*
 * Turns a decoded, interleaved libheif picture into 8-bit rows and hands them to a RowSink from
 * top to bottom. deliver_rows checks the picture against the plan, then takes each row through the
 * steps it needs: deep samples to 8 bits, premultiplied colour to straight, and a colour
 * conversion or a swap of red and blue. Rounding comes before straightening, because the
 * straightening table is indexed by 8-bit samples.
 */
#include "heif/heif_rows.h"

#include "heif/heif_errors.h"
#include "pixels/red_first.h"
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
    // At 10 bits the largest value is 1023, and 512 becomes (512 * 255 + 511) / 1023 = 128. Adding
    // half the divisor makes the division round to nearest.
    const std::uint32_t largest = (std::uint32_t{1} << bits) - 1;
    std::vector<std::uint8_t> table(1 << 16);
    for (std::uint32_t value = 0; value < table.size(); ++value)
        table[value] = static_cast<std::uint8_t>((std::min(value, largest) * 255 + largest / 2) / largest);
    return table;
}

void round_samples(const std::uint8_t* deep, std::uint8_t* samples, std::size_t count,
                   const std::uint8_t* table) noexcept
{
    // The table has an entry for each 16-bit value, so stray high bits in a sample cannot index
    // past its end.
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = table[load_u16(deep + 2 * i)];
}

// Every colour sample c at every alpha a to its straight value c × 255 / a,
// rounded; a colour above its alpha (not premultiplied data) becomes 255.
std::vector<std::uint8_t> straightening_table()
{
    std::vector<std::uint8_t> table(256 * 256, 0);
    // Starts at 1 to avoid dividing by zero; the row for alpha 0 stays all zero. Colour 64 at
    // alpha 128 becomes (64 * 255 + 64) / 128 = 128.
    for (unsigned alpha = 1; alpha < 256; ++alpha)
        for (unsigned colour = 0; colour < 256; ++colour)
            table[alpha * 256 + colour] = static_cast<std::uint8_t>(std::min(255u, (colour * 255 + alpha / 2) / alpha));
    return table;
}

void straighten(const std::uint8_t* rgba, std::uint8_t* straight, std::int32_t width,
                const std::uint8_t* table) noexcept
{
    for (std::int32_t x = 0; x < width; ++x, rgba += 4, straight += 4) {
        // The 256 entries for this pixel's alpha, so each colour needs just one lookup.
        const std::uint8_t* by_alpha = table + 256 * rgba[3];
        straight[0] = by_alpha[rgba[0]];
        straight[1] = by_alpha[rgba[1]];
        straight[2] = by_alpha[rgba[2]];
        straight[3] = rgba[3];
    }
}

[[noreturn]] void fail_mismatch()
{
    throw Error(HeifFailure::decoding, "The HEIF picture cannot be decoded: it came out other than its header said");
}

}  // namespace

void deliver_rows(const heif_image* image, const RowPlan& plan, RowSink& rows)
{
    const std::int32_t width = plan.width;
    const std::int32_t height = plan.height;
    const int bits = heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
    const bool deep = bits > 8;
    const std::size_t samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels(plan.layout));
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    // The row loop reads with no further checks, so the plane must have the planned size, 8 to 16
    // bits, and a stride that holds a full row. A negative stride is ruled out before the cast,
    // which would make it huge.
    if (plane == nullptr || heif_image_get_width(image, heif_channel_interleaved) != width ||
        heif_image_get_height(image, heif_channel_interleaved) != height || (bits != 8 && !(deep && bits <= 16)) ||
        stride < 0 || static_cast<std::size_t>(stride) < samples * (deep ? 2 : 1))
        fail_mismatch();

    // Straightening reads alpha from the fourth byte of each pixel, so it is done for the
    // four-channel layout alone.
    const bool premultiplied = plan.premultiplied && plan.layout == RowLayout::bgra;
    const std::vector<std::uint8_t> rounding = deep ? rounding_table(bits) : std::vector<std::uint8_t>();
    const std::vector<std::uint8_t> straightening = premultiplied ? straightening_table() : std::vector<std::uint8_t>();
    // Both row buffers are reused for each row, and stay empty when their step is not needed.
    std::vector<std::uint8_t> rounded(deep ? samples : 0);
    std::vector<std::uint8_t> straight(premultiplied ? samples : 0);
    for (std::int32_t y = 0; y < height; ++y) {
        // The stride may be longer than the samples of a row, so rows are found by it and not by
        // the width.
        const std::uint8_t* rgb = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        if (deep) {
            round_samples(rgb, rounded.data(), samples, rounding.data());
            rgb = rounded.data();
        }
        if (premultiplied) {
            straighten(rgb, straight.data(), width, straightening.data());
            rgb = straight.data();
        }
        // The sink provides the memory for the row, which is filled completely before add_row
        // hands it back.
        std::uint8_t* bgr = rows.next_row();
        if (plan.colour != nullptr)
            plan.colour->convert(rgb, bgr, width);
        else
            swap_red_blue(rgb, bgr, static_cast<std::size_t>(width), channels(plan.layout));
        rows.add_row(bgr);
    }
}

}  // namespace fv
