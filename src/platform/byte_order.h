// Reading whole numbers stored in either byte order, from bytes the caller
// has already checked to be there.
#pragma once

#include <cstdint>

namespace fv {

enum class ByteOrder : std::uint8_t { little, big };

constexpr std::uint16_t load_u16(const std::uint8_t* p, ByteOrder order = ByteOrder::little) noexcept
{
    return order == ByteOrder::little ? static_cast<std::uint16_t>(p[0] | p[1] << 8)
                                      : static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

constexpr std::uint32_t load_u32(const std::uint8_t* p, ByteOrder order = ByteOrder::little) noexcept
{
    const std::uint32_t first = load_u16(p, order), second = load_u16(p + 2, order);
    return order == ByteOrder::little ? first | second << 16 : first << 16 | second;
}

}  // namespace fv
