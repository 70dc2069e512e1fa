// A small colour profile for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fv::test {

// A profile that passes libpng's checks: an RGB display profile of the
// given size (a multiple of 4, at least 132) with no tags, the rest of its
// bytes a pattern that shows any reordering of the pieces.
inline std::vector<std::uint8_t> test_icc_profile(std::size_t size)
{
    std::vector<std::uint8_t> p(size, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    auto put4 = [&](std::size_t at, const char* text) {
        for (int i = 0; i < 4; ++i)
            p[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(text[i]);
    };
    put32(0, static_cast<std::uint32_t>(size));
    put32(8, 0x02100000);  // version 2.1
    put4(12, "mntr");
    put4(16, "RGB ");
    put4(20, "XYZ ");
    put4(36, "acsp");
    put32(68, 0x0000F6D6);  // the D50 white point
    put32(72, 0x00010000);
    put32(76, 0x0000D32D);
    for (std::size_t i = 132; i < size; ++i)
        p[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return p;
}

}  // namespace fv::test
