// Delays of animation frames in whole ticks, for formats that count time so.
#pragma once

#include "codec/image_codec.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <span>

namespace fv {

// The ticks a second that time every delay exactly: the least common
// multiple of their denominators while it stays within a million, else
// milliseconds. A format that shows no frame for no time (JPEG XL merges it
// into the next; libavif makes it one tick) shows a zero delay for one tick,
// which is then a millisecond at most.
inline std::uint32_t ticks_a_second(std::span<const FrameDelay> delays)
{
    std::uint64_t ticks = 1;
    for (const FrameDelay& delay : delays) {
        ticks = std::lcm(ticks, std::uint64_t{delay.denominator});
        if (ticks > 1'000'000)
            return 1000;
    }
    const bool instant = std::any_of(delays.begin(), delays.end(), [](const FrameDelay& d) { return d.numerator == 0; });
    if (instant)
        ticks *= (1000 + ticks - 1) / ticks;
    return static_cast<std::uint32_t>(ticks);
}

// A delay in those ticks, rounded to the nearest; at least one tick.
inline std::uint64_t delay_in_ticks(const FrameDelay& delay, std::uint32_t ticks)
{
    return std::max<std::uint64_t>(
        1, (std::uint64_t{delay.numerator} * ticks + delay.denominator / 2) / delay.denominator);
}

}  // namespace fv
