// How large a result is, from the source size and the size rule.
#pragma once

#include "run/run_settings.h"

#include <cstdint>

namespace fv {

struct TargetSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const TargetSize&, const TargetSize&) = default;
};

// Percentage or fixed lengths, rounding down; a fit or fill as fitted_size
// and filled_size give it (a fill before it is cut); lengths without either side
// keep the source's size. A side that would come out as 0 from a source with
// pixels becomes 1, so no empty file is written for a real picture. With
// only_shrink, a size with a side larger than the source's becomes the
// source's size. Fixed width alone on a source of width 0 (or height alone on
// height 0) fails with "Division by zero".
TargetSize target_size(const SizeRule& rule, std::int32_t source_width, std::int32_t source_height);

}  // namespace fv
