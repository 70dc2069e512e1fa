/*
 * Turns a size rule and a source size into the size of the result. Fits and fills are handed to
 * their own functions and return at once, so only percentages and fixed lengths pass through the
 * later steps: scale, lift zero sides to 1, then undo any enlargement if only_shrink is set.
 */
#include "run/size_rules.h"

#include "messages/failures.h"
#include "run/size_geometry.h"

#include <algorithm>
#include <limits>

namespace fv {

namespace {

// Products are taken in 64 bits; what still exceeds 32 bits is left for the
// raster to refuse as too large.
std::int32_t scaled(std::int64_t length, std::int64_t numerator, std::int64_t denominator)
{
    if (denominator == 0)
        throw Error(EngineFailure::division_by_zero);
    // Multiplying before dividing keeps the fraction until the end: width 400 alone on a 1000 x
    // 333 source gives 333 * 400 / 1000 = 133.
    const std::int64_t result = length * numerator / denominator;
    return static_cast<std::int32_t>(std::min<std::int64_t>(result, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

TargetSize target_size(const SizeRule& rule, std::int32_t source_width, std::int32_t source_height)
{
    const TargetSize source{source_width, source_height};
    if (const auto* fit = std::get_if<Fit>(&rule.size))
        return fitted_size(source, {fit->width, fit->height}, rule.only_shrink);
    if (const auto* fill = std::get_if<Fill>(&rule.size))
        return filled_size(source, {fill->width, fill->height}, rule.only_shrink);
    TargetSize size = source;
    if (const auto* percentage = std::get_if<Percentage>(&rule.size)) {
        size = {scaled(source_width, percentage->percent, 100), scaled(source_height, percentage->percent, 100)};
    } else if (const auto& [width, height] = std::get<Lengths>(rule.size); width && height) {
        size = {*width, *height};
    } else if (width) {
        size = {*width, scaled(source_height, *width, source_width)};
    } else if (height) {
        size = {scaled(source_width, *height, source_height), *height};
    }
    if (source_width > 0 && source_height > 0) {
        // Rounding down can lose a thin side: 50 percent of a height of 1 is 0, lifted here to 1.
        size.width = std::max(size.width, 1);
        size.height = std::max(size.height, 1);
    }
    // One side over the source's is enough to replace both, so 400 x 500 asked of an 800 x 300
    // source gives 800 x 300, not 400 x 300.
    if (rule.only_shrink && (size.width > source_width || size.height > source_height))
        size = {source_width, source_height};
    return size;
}

}  // namespace fv
