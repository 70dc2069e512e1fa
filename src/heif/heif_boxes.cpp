/*
 * Splits a byte range into the boxes lying side by side in it and finds them by type. boxes_in
 * does the parsing, box_in and child search its result, and full_box accepts child's optional
 * directly. Payloads are views of the caller's bytes, which must outlive them.
 */
#include "heif/heif_boxes.h"

namespace fv {

namespace {

std::uint64_t big_endian(std::span<const std::uint8_t> bytes)
{
    std::uint64_t value = 0;
    for (const std::uint8_t byte : bytes)
        value = value << 8 | byte;
    return value;
}

}  // namespace

std::vector<IsoBox> boxes_in(std::span<const std::uint8_t> data)
{
    std::vector<IsoBox> boxes;
    std::size_t pos = 0;
    while (data.size() - pos >= 8) {
        std::uint64_t size = big_endian(data.subspan(pos, 4));
        std::size_t header_size = 8;
        // Size 1 means the real size is in the 8 bytes after the type; size 0 means the box runs
        // to the end of the data.
        if (size == 1) {
            if (data.size() - pos < 16)
                break;
            size = big_endian(data.subspan(pos + 8, 8));
            header_size = 16;
        } else if (size == 0) {
            size = data.size() - pos;
        }
        // A size below its header could leave pos standing still. Stopping here keeps the boxes
        // already found.
        if (size < header_size || size > data.size() - pos)
            break;
        const auto whole = data.subspan(pos, static_cast<std::size_t>(size));
        boxes.push_back({std::string_view(reinterpret_cast<const char*>(data.data() + pos + 4), 4),
                         whole.subspan(header_size), whole});
        pos += static_cast<std::size_t>(size);
    }
    return boxes;
}

std::optional<IsoBox> box_in(std::span<const std::uint8_t> data, std::string_view type)
{
    for (const IsoBox& box : boxes_in(data))
        if (box.type == type)
            return box;
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> child(std::span<const std::uint8_t> data, std::string_view type)
{
    if (const auto box = box_in(data, type))
        return box->payload;
    return std::nullopt;
}

std::optional<FullBox> full_box(std::optional<std::span<const std::uint8_t>> payload)
{
    if (!payload || payload->size() < 4)
        return std::nullopt;
    // Bytes 01 00 00 02 give 1 and 2, and the view starts at the fifth byte.
    return FullBox{(*payload)[0], static_cast<std::uint32_t>(big_endian(payload->subspan(1, 3))), payload->subspan(4)};
}

}  // namespace fv
