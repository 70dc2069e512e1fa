// The boxes of an ISO base media file (HEIF, AVIF), read without copying:
// each a type and a span of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace fv {

struct IsoBox {
    std::string_view type;
    std::span<const std::uint8_t> payload;
    std::span<const std::uint8_t> whole;  // its header and payload
};

// The boxes laid one after the other in data, up to the first that does not
// fit; a size of 0 runs to the end of data.
std::vector<IsoBox> boxes_in(std::span<const std::uint8_t> data);

// The first box of the type in data.
std::optional<IsoBox> box_in(std::span<const std::uint8_t> data, std::string_view type);

// The payload of the first box of the type in data.
std::optional<std::span<const std::uint8_t>> child(std::span<const std::uint8_t> data, std::string_view type);

// A full box's version and flags, and what follows them.
struct FullBox {
    int version = 0;
    std::uint32_t flags = 0;
    std::span<const std::uint8_t> rest;
};

std::optional<FullBox> full_box(std::optional<std::span<const std::uint8_t>> payload);

}  // namespace fv
