#include "pixels/halftone_stretch.h"

#include "messages/failures.h"
#include "pixels/row_sinks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>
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
};

// A target pixel's length in those units: the sum of its weights.
std::uint64_t weight_total(std::int32_t source_length, std::int32_t target_length)
{
    return static_cast<std::uint64_t>(source_length / std::gcd(source_length, target_length));
}

// The weights of the count target indices from first_target on, of a
// target of target_length in all.
// One axis in units in which both a source and a target pixel are whole.
struct AxisUnits {
    AxisUnits(std::int32_t source_length, std::int32_t target_length)
        : source_unit(target_length / std::gcd(source_length, target_length)),
          target_unit(source_length / std::gcd(source_length, target_length))
    {
    }
    // The first and the last source pixel under the target pixel.
    std::pair<std::int64_t, std::int64_t> sources_under(std::int64_t target) const
    {
        const std::int64_t begin = target * target_unit;
        return {begin / source_unit, (begin + target_unit - 1) / source_unit};
    }

    std::int64_t source_unit;
    std::int64_t target_unit;
};

AxisWeights axis_weights(std::int32_t source_length, std::int32_t target_length, std::int32_t first_target,
                         std::int32_t count)
{
    const AxisUnits units(source_length, target_length);
    const std::int64_t source_unit = units.source_unit;
    const std::int64_t target_unit = units.target_unit;
    AxisWeights axis;
    axis.first.resize(static_cast<std::size_t>(count));
    axis.count.resize(static_cast<std::size_t>(count));
    axis.start.resize(static_cast<std::size_t>(count));
    // Each source pixel is counted once, and once more where a target pixel
    // begins inside it; a part takes about its share of the source.
    const std::int64_t sources = std::int64_t{source_length} * count / target_length + 2;
    axis.weights.reserve(static_cast<std::size_t>(sources) + static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t begin = (first_target + i) * target_unit;
        const std::int64_t end = begin + target_unit;
        const auto [first, last] = units.sources_under(first_target + i);
        axis.first[i] = static_cast<std::int32_t>(first);
        axis.count[i] = static_cast<std::int32_t>(last - first + 1);
        axis.start[i] = static_cast<std::uint32_t>(axis.weights.size());
        for (std::int64_t s = first; s <= last; ++s) {
            const std::int64_t overlap = std::min(end, (s + 1) * source_unit) - std::max(begin, s * source_unit);
            axis.weights.push_back(static_cast<std::uint32_t>(overlap));
        }
    }
    return axis;
}

// round(n / d) for n < 256 d by one multiplication: with m = ceil(2^k / d)
// and k = 8 + 2 × bit length of d, floor((n + d/2) × m / 2^k) is exact. Below
// 2^23 the product fits 64 bits (and n itself 32); larger divisors take 128,
// up to 2^54 where m still fits 64 bits.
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
// Above this the wide divider's multiplier no longer fits 64 bits.
constexpr std::uint64_t wide_divisor_limit = std::uint64_t{1} << 54;

// Weighted sum of source rows into one row of column sums: of blue, green
// and red; or, with four channels, of each colour times its alpha, and of
// alpha, so that a colour counts by how much of it shows.
// Column is wide enough for 255 (with alpha 255 × 255) × all weights of one
// target row.
template <int Channels, class Column>
void accumulate_rows(const std::uint8_t* const* in_rows, const std::uint32_t* weights, std::int32_t count,
                     std::size_t samples, Column* __restrict sums)
{
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* __restrict in = in_rows[i];
        const Column w = weights[i];
        if constexpr (Channels == 4) {
            for (std::size_t k = 0; k < samples; k += 4) {
                const Column shown = w * in[k + 3];
                for (std::size_t c = 0; c < 3; ++c)
                    sums[k + c] = (i == 0 ? 0 : sums[k + c]) + shown * in[k + c];
                sums[k + 3] = (i == 0 ? 0 : sums[k + 3]) + shown;
            }
        } else if (i == 0) {
            for (std::size_t k = 0; k < samples; ++k)
                sums[k] = w * in[k];
        } else {
            for (std::size_t k = 0; k < samples; ++k)
                sums[k] += w * in[k];
        }
    }
}

// Weighted sum along the row, then the rounded division: by all weights, or
// for the colours of four channels by the weighted alpha, which gives back
// each colour as it was where all pixels are one colour, however
// transparent.
// Sum is wide enough for 255 (with alpha 255 × 255) × all weights of one
// target pixel.
template <int Channels, class Sum, class Column, class Divider>
void reduce_row(const Column* __restrict sums, const AxisWeights& columns, const Divider& divide,
                std::int32_t target_width, std::uint8_t* __restrict out)
{
    for (std::int32_t t = 0; t < target_width; ++t, out += Channels) {
        const std::uint32_t* __restrict weights = columns.weights.data() + columns.start[t];
        const Column* __restrict in = sums + Channels * static_cast<std::size_t>(columns.first[t]);
        Sum channel[Channels] = {};
        for (std::int32_t i = 0; i < columns.count[t]; ++i, in += Channels) {
            const Sum w = weights[i];
            for (int c = 0; c < Channels; ++c)
                channel[c] += w * in[c];
        }
        if constexpr (Channels == 4) {
            const Sum shown = channel[3];
            for (int c = 0; c < 3; ++c)
                out[c] = shown == 0 ? 0 : static_cast<std::uint8_t>((channel[c] + shown / 2) / shown);
            out[3] = divide(static_cast<std::uint64_t>(shown));
        } else {
            for (int c = 0; c < Channels; ++c)
                out[c] = divide(channel[c]);
        }
    }
}

bool same_rows(const AxisWeights& rows, std::int32_t a, std::int32_t b)
{
    return rows.first[a] == rows.first[b] && rows.count[a] == rows.count[b] &&
           std::memcmp(rows.weights.data() + rows.start[a], rows.weights.data() + rows.start[b],
                       sizeof(std::uint32_t) * static_cast<std::size_t>(rows.count[a])) == 0;
}

// Source rows wait in a ring until the last target row that needs them is
// made. Only the source columns under the target's are summed: columns' first
// indices count from the first of them.
template <int Channels, class Column, class Sum, class Divider>
class WeightedStretch final : public RowStretch::Impl {
public:
    WeightedStretch(std::int32_t source_width, AxisWeights columns, AxisWeights rows, const Divider& divide,
                    TBitmap& target)
        : columns_(std::move(columns)), rows_(std::move(rows)), divide_(divide), target_(target),
          row_bytes_(static_cast<std::size_t>(source_width) * Channels)
    {
        const std::int32_t first = columns_.first.front();
        const std::int32_t end = columns_.first.back() + columns_.count.back();
        for (std::int32_t& column : columns_.first)
            column -= first;
        column_offset_ = static_cast<std::size_t>(first) * Channels;
        samples_ = static_cast<std::size_t>(end - first) * Channels;
        sums_.resize(samples_);
        std::int32_t ring = 1;
        for (const std::int32_t count : rows_.count)
            ring = std::max(ring, count);
        ring_.resize(static_cast<std::size_t>(ring));
        slots_.resize(static_cast<std::size_t>(ring) * row_bytes_);
        gathered_.resize(static_cast<std::size_t>(ring));
    }

    std::uint8_t* next_row(std::int32_t source_row) noexcept override
    {
        return slots_.data() + slot(source_row) * row_bytes_;
    }

    void add_row(std::int32_t source_row, const std::uint8_t* row) noexcept override
    {
        ring_[slot(source_row)] = row;
        const std::size_t target_bytes = static_cast<std::size_t>(target_.width()) * Channels;
        for (; next_target_ < target_.height(); ++next_target_) {
            const std::int32_t y = next_target_;
            if (rows_.first[y] + rows_.count[y] - 1 > source_row)
                break;
            std::uint8_t* out = target_.row(y);
            // Enlarging repeats rows with the same sources: copy instead of summing again.
            if (y > 0 && same_rows(rows_, y, y - 1)) {
                std::memcpy(out, target_.row(y - 1), target_bytes);
                continue;
            }
            for (std::int32_t i = 0; i < rows_.count[y]; ++i)
                gathered_[static_cast<std::size_t>(i)] = ring_[slot(rows_.first[y] + i)] + column_offset_;
            accumulate_rows<Channels>(gathered_.data(), rows_.weights.data() + rows_.start[y], rows_.count[y],
                                      samples_, sums_.data());
            reduce_row<Channels, Sum>(sums_.data(), columns_, divide_, target_.width(), out);
        }
    }

private:
    std::size_t slot(std::int32_t source_row) const noexcept
    {
        return static_cast<std::size_t>(source_row) % ring_.size();
    }

    AxisWeights columns_;
    const AxisWeights rows_;
    const Divider divide_;
    TBitmap& target_;
    const std::size_t row_bytes_;
    std::size_t column_offset_ = 0;
    std::size_t samples_ = 0;
    std::vector<Column> sums_;
    std::vector<const std::uint8_t*> ring_;
    std::vector<const std::uint8_t*> gathered_;
    std::vector<std::uint8_t> slots_;
    std::int32_t next_target_ = 0;
};

// Column holds the vertical sums, Sum the horizontal ones; Wide is the
// divider's product.
template <int Channels, class Column, class Sum, class Wide>
std::unique_ptr<RowStretch::Impl> weighted_stretch(std::int32_t source_width, AxisWeights columns, AxisWeights rows,
                                                   std::uint64_t divisor, TBitmap& target)
{
    using Divider = RoundedDivider<Wide>;
    return std::make_unique<WeightedStretch<Channels, Column, Sum, Divider>>(
        source_width, std::move(columns), std::move(rows), Divider(divisor), target);
}

// Sides that are whole multiples of the whole target's: every weight is 1,
// so a target pixel is the rounded mean of a block of width × height source
// pixels. Each source row under the target is added into one row of column
// sums as it comes, and a finished band of rows is summed along the row;
// byte for byte what the weighted stretch gives, at a fraction of its work,
// for the halving of photographs.
struct Blocks {
    std::int32_t width, height;
    std::int32_t left, top;  // the target's first block in the whole
};

template <class Divider>
class BlockStretch final : public RowStretch::Impl {
public:
    BlockStretch(std::int32_t source_width, const Blocks& blocks, const Divider& divide, TBitmap& target)
        : blocks_(blocks), divide_(divide), target_(target),
          offset_(static_cast<std::size_t>(blocks.left) * static_cast<std::size_t>(blocks.width) * 3),
          samples_(static_cast<std::size_t>(target.width()) * static_cast<std::size_t>(blocks.width) * 3),
          row_(static_cast<std::size_t>(source_width) * 3), sums_(samples_)
    {
    }

    std::uint8_t* next_row(std::int32_t) noexcept override { return row_.data(); }

    void add_row(std::int32_t source_row, const std::uint8_t* row) noexcept override
    {
        const std::int32_t y = source_row / blocks_.height - blocks_.top;
        if (y < 0 || y >= target_.height())
            return;
        const std::int32_t in_band = source_row % blocks_.height;
        const std::uint8_t* __restrict in = row + offset_;
        std::uint16_t* __restrict sums = sums_.data();
        if (in_band == 0) {
            for (std::size_t k = 0; k < samples_; ++k)
                sums[k] = in[k];
        } else {
            for (std::size_t k = 0; k < samples_; ++k)
                sums[k] = static_cast<std::uint16_t>(sums[k] + in[k]);
        }
        if (in_band == blocks_.height - 1)
            reduce(target_.row(y));
    }

private:
    void reduce(std::uint8_t* __restrict out) const noexcept
    {
        const std::uint16_t* __restrict in = sums_.data();
        const auto width = static_cast<std::size_t>(target_.width());
        if (blocks_.width == 2) {
            for (std::size_t t = 0; t < width; ++t, in += 6, out += 3) {
                out[0] = divide_(std::uint32_t{in[0]} + in[3]);
                out[1] = divide_(std::uint32_t{in[1]} + in[4]);
                out[2] = divide_(std::uint32_t{in[2]} + in[5]);
            }
            return;
        }
        const auto step = static_cast<std::size_t>(blocks_.width) * 3;
        for (std::size_t t = 0; t < width; ++t, in += step, out += 3) {
            std::uint32_t blue = 0, green = 0, red = 0;
            for (std::size_t k = 0; k < step; k += 3) {
                blue += in[k];
                green += in[k + 1];
                red += in[k + 2];
            }
            out[0] = divide_(blue);
            out[1] = divide_(green);
            out[2] = divide_(red);
        }
    }

    const Blocks blocks_;
    const Divider divide_;
    TBitmap& target_;
    const std::size_t offset_;   // of the first sample under the target in a source row
    const std::size_t samples_;  // under the target
    std::vector<std::uint8_t> row_;
    std::vector<std::uint16_t> sums_;
};

// round(n / 2^k), the rounded divider of a block of a power of two pixels.
class RoundedShift {
public:
    explicit RoundedShift(std::uint64_t divisor) : shift_(std::countr_zero(divisor)), half_(divisor / 2) {}
    std::uint8_t operator()(std::uint32_t sum) const { return static_cast<std::uint8_t>((sum + half_) >> shift_); }

private:
    int shift_;
    std::uint32_t half_;
};

// The same size: each source row is its target row.
class CopyStretch final : public RowStretch::Impl {
public:
    CopyStretch(int channels, TBitmap& target)
        : target_(target), row_bytes_(static_cast<std::size_t>(target.width()) * static_cast<std::size_t>(channels))
    {
    }
    std::uint8_t* next_row(std::int32_t source_row) noexcept override { return target_.row(source_row); }
    void add_row(std::int32_t source_row, const std::uint8_t* row) noexcept override
    {
        std::uint8_t* out = target_.row(source_row);
        if (row != out)
            std::memcpy(out, row, row_bytes_);
    }

private:
    TBitmap& target_;
    const std::size_t row_bytes_;
};

// No target pixels: rows are taken and dropped.
class NoStretch final : public RowStretch::Impl {
public:
    NoStretch(int channels, std::int32_t source_width)
        : scratch_(static_cast<std::size_t>(source_width) * static_cast<std::size_t>(channels))
    {
    }
    std::uint8_t* next_row(std::int32_t) noexcept override { return scratch_.data(); }
    void add_row(std::int32_t, const std::uint8_t*) noexcept override {}

private:
    std::vector<std::uint8_t> scratch_;
};

// The same size as the whole, of which the target is a part: the rows under
// it are copied from where it lies in them.
class PartCopy final : public RowStretch::Impl {
public:
    PartCopy(int channels, std::int32_t source_width, const StretchPart& part, TBitmap& target)
        : target_(target), offset_(static_cast<std::size_t>(part.left) * static_cast<std::size_t>(channels)),
          row_bytes_(static_cast<std::size_t>(target.width()) * static_cast<std::size_t>(channels)),
          top_(part.top), scratch_(static_cast<std::size_t>(source_width) * static_cast<std::size_t>(channels))
    {
    }
    std::uint8_t* next_row(std::int32_t) noexcept override { return scratch_.data(); }
    void add_row(std::int32_t source_row, const std::uint8_t* row) noexcept override
    {
        if (source_row >= top_ && source_row - top_ < target_.height())
            std::memcpy(target_.row(source_row - top_), row + offset_, row_bytes_);
    }

private:
    TBitmap& target_;
    const std::size_t offset_;
    const std::size_t row_bytes_;
    const std::int32_t top_;
    std::vector<std::uint8_t> scratch_;
};

// Whether a stretch is made of whole blocks, every weight 1: sides that are
// whole multiples of the whole target's, with sums that fit the narrow types.
bool of_whole_blocks(int channels, std::int32_t source_width, std::int32_t source_height, const StretchPart& part)
{
    const std::uint64_t row_total = weight_total(source_height, part.whole_height);
    const std::uint64_t divisor = weight_total(source_width, part.whole_width) * row_total;
    return channels == 3 && source_width % part.whole_width == 0 && source_height % part.whole_height == 0 &&
           row_total <= 257 && divisor < narrow_divisor_limit;
}

// The most source rows under one of the count target rows from first_target
// on, as axis_weights counts them.
std::int64_t most_rows_under_one(std::int32_t source_length, std::int32_t target_length, std::int32_t first_target,
                                 std::int32_t count)
{
    const AxisUnits units(source_length, target_length);
    std::int64_t most = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const auto [first, last] = units.sources_under(first_target + i);
        most = std::max(most, last - first + 1);
    }
    return most;
}

}  // namespace

std::int64_t RowStretch::rows_kept(std::int32_t source_width, std::int32_t source_height, std::int32_t target_width,
                                   std::int32_t target_height, const StretchPart& part, int channels)
{
    if (target_width <= 0 || target_height <= 0 || source_width <= 0 || source_height <= 0 ||
        (source_width == part.whole_width && source_height == part.whole_height) ||
        of_whole_blocks(channels, source_width, source_height, part))
        return 0;
    return most_rows_under_one(source_height, part.whole_height, part.top, target_height);
}

RowStretch::RowStretch(std::int32_t source_width, std::int32_t source_height, TBitmap& target)
    : RowStretch(source_width, source_height, target, StretchPart{target.width(), target.height(), 0, 0})
{
}

RowStretch::RowStretch(std::int32_t source_width, std::int32_t source_height, TBitmap& target, const StretchPart& part)
{
    if (target.pixel_format() != PixelFormat::bits24 && target.pixel_format() != PixelFormat::bits32)
        throw std::invalid_argument("The target raster must have 24 or 32 bits per pixel");
    if (part.left < 0 || part.top < 0 || part.left > part.whole_width - target.width() ||
        part.top > part.whole_height - target.height())
        throw std::invalid_argument("The target must lie inside the whole picture");
    const int channels = bits_per_pixel(target.pixel_format()) / 8;
    if (target.empty()) {
        impl_ = std::make_unique<NoStretch>(channels, source_width);
        return;
    }
    const bool whole = part.whole_width == target.width() && part.whole_height == target.height();
    if (source_width == part.whole_width && source_height == part.whole_height) {
        if (whole)
            impl_ = std::make_unique<CopyStretch>(channels, target);
        else
            impl_ = std::make_unique<PartCopy>(channels, source_width, part, target);
        return;
    }
    // Both totals are below 2^31, so their product cannot overflow.
    const std::uint64_t row_total = weight_total(source_height, part.whole_height);
    const std::uint64_t divisor = weight_total(source_width, part.whole_width) * row_total;
    if (divisor >= wide_divisor_limit)
        throw too_large_to_scale(source_width, source_height);
    // The sums of a target row's sources pass 32 bits only for sources far
    // taller than any photograph; they alone pay for the wide column sums.
    // Colours weighted by alpha reach 255 × 255 per pixel.
    const std::uint64_t largest_sample = channels == 4 ? 255 * 255 : 255;
    const bool wide_columns = largest_sample * row_total > std::numeric_limits<std::uint32_t>::max();
    // Whole blocks whose column sums fit 16 bits and whose block sums 32.
    if (of_whole_blocks(channels, source_width, source_height, part)) {
        const Blocks blocks{source_width / part.whole_width, static_cast<std::int32_t>(row_total), part.left,
                            part.top};
        if (std::has_single_bit(divisor))
            impl_ = std::make_unique<BlockStretch<RoundedShift>>(source_width, blocks, RoundedShift(divisor), target);
        else
            impl_ = std::make_unique<BlockStretch<RoundedDivider<std::uint64_t>>>(
                source_width, blocks, RoundedDivider<std::uint64_t>(divisor), target);
        return;
    }
    AxisWeights columns = axis_weights(source_width, part.whole_width, part.left, target.width());
    AxisWeights rows = axis_weights(source_height, part.whole_height, part.top, target.height());
    if (channels == 4) {
        if (divisor < narrow_divisor_limit && !wide_columns)
            impl_ = weighted_stretch<4, std::uint32_t, std::uint64_t, std::uint64_t>(
                source_width, std::move(columns), std::move(rows), divisor, target);
        else
            impl_ = weighted_stretch<4, std::uint64_t, uint128, uint128>(source_width, std::move(columns),
                                                                         std::move(rows), divisor, target);
    } else if (divisor < narrow_divisor_limit) {
        impl_ = weighted_stretch<3, std::uint32_t, std::uint32_t, std::uint64_t>(source_width, std::move(columns),
                                                                                 std::move(rows), divisor, target);
    } else if (!wide_columns) {
        impl_ = weighted_stretch<3, std::uint32_t, std::uint64_t, uint128>(source_width, std::move(columns),
                                                                           std::move(rows), divisor, target);
    } else {
        impl_ = weighted_stretch<3, std::uint64_t, std::uint64_t, uint128>(source_width, std::move(columns),
                                                                           std::move(rows), divisor, target);
    }
}

RowStretch::~RowStretch() = default;

void halftone_stretch(const TBitmap& source, TBitmap& target)
{
    if (target.pixel_format() != PixelFormat::bits24)
        throw std::invalid_argument("The target raster must have 24 bits per pixel");
    if (target.empty())
        return;
    if (source.empty()) {
        const std::size_t target_bytes = static_cast<std::size_t>(target.width()) * 3;
        for (std::int32_t y = 0; y < target.height(); ++y)
            std::memset(target.row(y), 0xFF, target_bytes);
        return;
    }
    RowStretch stretch(source.width(), source.height(), target);
    add_raster_rows(source, stretch);
}

}  // namespace fv
