#include "engine/halftone_stretch.h"

#include "platform/errors.h"

#include <bit>
#include <cstring>
#include <numeric>
#include <vector>

namespace fv {

namespace {

__extension__ using uint128 = unsigned __int128;

// The source pixels that cover one target pixel along one axis, with their
// overlap lengths. Lengths are measured in units in which a source pixel is
// target_length / g long and a target pixel source_length / g, so every
// weight is a whole number and a target pixel's weights add up to
// source_length / g.
struct AxisWeights {
    std::vector<std::int32_t> first;   // first source index per target index
    std::vector<std::int32_t> count;   // number of source indices
    std::vector<std::uint32_t> start;  // offset into weights
    std::vector<std::uint32_t> weights;
    std::uint64_t total = 0;           // sum of one target pixel's weights
};

AxisWeights axis_weights(std::int32_t source_length, std::int32_t target_length)
{
    const std::int64_t g = std::gcd(source_length, target_length);
    const std::int64_t source_unit = target_length / g;
    const std::int64_t target_unit = source_length / g;
    AxisWeights axis;
    axis.total = static_cast<std::uint64_t>(target_unit);
    axis.first.resize(static_cast<std::size_t>(target_length));
    axis.count.resize(static_cast<std::size_t>(target_length));
    axis.start.resize(static_cast<std::size_t>(target_length));
    for (std::int64_t t = 0; t < target_length; ++t) {
        const std::int64_t begin = t * target_unit;
        const std::int64_t end = begin + target_unit;
        const std::int64_t first = begin / source_unit;
        const std::int64_t last = (end - 1) / source_unit;
        axis.first[t] = static_cast<std::int32_t>(first);
        axis.count[t] = static_cast<std::int32_t>(last - first + 1);
        axis.start[t] = static_cast<std::uint32_t>(axis.weights.size());
        for (std::int64_t s = first; s <= last; ++s) {
            const std::int64_t overlap = std::min(end, (s + 1) * source_unit) - std::max(begin, s * source_unit);
            axis.weights.push_back(static_cast<std::uint32_t>(overlap));
        }
    }
    return axis;
}

// round(n / d) for n < 256 d by one multiplication: with m = ceil(2^k / d)
// and k = 8 + 2 × bit length of d, floor((n + d/2) × m / 2^k) is exact. Below
// 2^23 the product fits 64 bits (and n itself 32); larger divisors take 128.
template <class Wide>
class RoundedDivider {
public:
    explicit RoundedDivider(std::uint64_t divisor) : half_(divisor / 2), shift_(8 + 2 * std::bit_width(divisor))
    {
        const uint128 power = static_cast<uint128>(1) << shift_;
        multiplier_ = static_cast<std::uint64_t>((power + divisor - 1) / divisor);
    }
    std::uint8_t operator()(std::uint64_t sum) const
    {
        return static_cast<std::uint8_t>((static_cast<Wide>(sum + half_) * multiplier_) >> shift_);
    }

private:
    std::uint64_t half_;
    int shift_;
    std::uint64_t multiplier_ = 0;
};

constexpr std::uint64_t narrow_divisor_limit = std::uint64_t{1} << 23;

// Weighted sum of source rows into one row of column sums (3 per pixel).
void accumulate_rows(const TBitmap& source, const AxisWeights& rows, std::int32_t target_row,
                     std::vector<std::uint8_t>& converted, std::uint32_t* __restrict sums)
{
    const std::size_t samples = static_cast<std::size_t>(source.width()) * 3;
    const bool direct = source.pixel_format() == PixelFormat::bits24;
    const std::int32_t first = rows.first[target_row];
    const std::uint32_t* weights = rows.weights.data() + rows.start[target_row];
    for (std::int32_t i = 0; i < rows.count[target_row]; ++i) {
        const std::uint8_t* __restrict in;
        if (direct) {
            in = source.row(first + i);
        } else {
            source.read_row_bgr(first + i, converted.data());
            in = converted.data();
        }
        const std::uint32_t w = weights[i];
        if (i == 0) {
            for (std::size_t k = 0; k < samples; ++k)
                sums[k] = w * in[k];
        } else {
            for (std::size_t k = 0; k < samples; ++k)
                sums[k] += w * in[k];
        }
    }
}

// Weighted sum along the row, then the rounded division by all weights.
// Sum is wide enough for 255 × all weights of one target pixel.
template <class Sum, class Divider>
void reduce_row(const std::uint32_t* __restrict sums, const AxisWeights& columns, const Divider& divide,
                std::int32_t target_width, std::uint8_t* __restrict out)
{
    for (std::int32_t t = 0; t < target_width; ++t) {
        const std::uint32_t* __restrict weights = columns.weights.data() + columns.start[t];
        const std::uint32_t* __restrict in = sums + 3 * static_cast<std::size_t>(columns.first[t]);
        Sum blue = 0, green = 0, red = 0;
        for (std::int32_t i = 0; i < columns.count[t]; ++i) {
            const Sum w = weights[i];
            blue += w * in[3 * i];
            green += w * in[3 * i + 1];
            red += w * in[3 * i + 2];
        }
        out[3 * t] = divide(blue);
        out[3 * t + 1] = divide(green);
        out[3 * t + 2] = divide(red);
    }
}

bool same_rows(const AxisWeights& rows, std::int32_t a, std::int32_t b)
{
    return rows.first[a] == rows.first[b] && rows.count[a] == rows.count[b] &&
           std::memcmp(rows.weights.data() + rows.start[a], rows.weights.data() + rows.start[b],
                       sizeof(std::uint32_t) * static_cast<std::size_t>(rows.count[a])) == 0;
}

template <class Sum, class Divider>
void stretch_rows(const TBitmap& source, TBitmap& target, const AxisWeights& columns, const AxisWeights& rows,
                  const Divider& divide)
{
    const std::size_t target_bytes = static_cast<std::size_t>(target.width()) * 3;
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(source.width()) * 3);
    std::vector<std::uint8_t> converted(source.pixel_format() == PixelFormat::bits24 ? 0 : sums.size());
    for (std::int32_t y = 0; y < target.height(); ++y) {
        std::uint8_t* out = target.row(y);
        // Enlarging repeats rows with the same sources: copy instead of summing again.
        if (y > 0 && same_rows(rows, y, y - 1)) {
            std::memcpy(out, target.row(y - 1), target_bytes);
            continue;
        }
        accumulate_rows(source, rows, y, converted, sums.data());
        reduce_row<Sum>(sums.data(), columns, divide, target.width(), out);
    }
}

}  // namespace

void halftone_stretch(const TBitmap& source, TBitmap& target)
{
    if (target.pixel_format() != PixelFormat::bits24)
        throw Error("The target raster must have 24 bits per pixel");
    if (target.empty())
        return;
    const std::size_t target_bytes = static_cast<std::size_t>(target.width()) * 3;
    if (source.empty()) {
        for (std::int32_t y = 0; y < target.height(); ++y)
            std::memset(target.row(y), 0xFF, target_bytes);
        return;
    }

    if (source.width() == target.width() && source.height() == target.height()) {
        for (std::int32_t y = 0; y < target.height(); ++y)
            source.read_row_bgr(y, target.row(y));
        return;
    }
    const AxisWeights columns = axis_weights(source.width(), target.width());
    const AxisWeights rows = axis_weights(source.height(), target.height());
    const std::uint64_t divisor = columns.total * rows.total;
    if (divisor < narrow_divisor_limit)
        stretch_rows<std::uint32_t>(source, target, columns, rows, RoundedDivider<std::uint64_t>(divisor));
    else
        stretch_rows<std::uint64_t>(source, target, columns, rows, RoundedDivider<uint128>(divisor));
}

}  // namespace fv
