// A grid picture as iPhones store their photos, laid out box by box: tiles
// that libheif encoded, put together under a 'grid' item (libheif cannot
// write one of several tiles itself).
#pragma once

#include "platform/byte_order.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace fv::test {

// One tile: its HEVC configuration box and its coded picture.
struct HevcTile {
    std::vector<std::uint8_t> hvcc_box;
    std::vector<std::uint8_t> data;
};

namespace grid_detail {

using Bytes = std::vector<std::uint8_t>;

inline void put(Bytes& b, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void put(Bytes& b, std::string_view text) { b.insert(b.end(), text.begin(), text.end()); }

inline void put(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

inline Bytes box(std::string_view type, const Bytes& payload)
{
    Bytes b;
    put(b, 8 + payload.size(), 4);
    put(b, type);
    put(b, payload);
    return b;
}

inline Bytes full_box(std::string_view type, int version, const Bytes& payload)
{
    Bytes b;
    put(b, static_cast<std::uint64_t>(version) << 24, 4);
    put(b, payload);
    return box(type, b);
}

// The payload of the first box of this type among the boxes in data.
inline std::optional<std::span<const std::uint8_t>> child(std::span<const std::uint8_t> data, std::string_view type,
                                                          Bytes* whole = nullptr)
{
    std::size_t pos = 0;
    while (data.size() - pos >= 8) {
        const std::size_t size = load_u32(data.data() + pos, ByteOrder::big);
        if (size < 8 || size > data.size() - pos)
            break;
        if (std::string_view(reinterpret_cast<const char*>(data.data() + pos + 4), 4) == type) {
            if (whole != nullptr)
                whole->assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
                              data.begin() + static_cast<std::ptrdiff_t>(pos + size));
            return data.subspan(pos + 8, size - 8);
        }
        pos += size;
    }
    return std::nullopt;
}

}  // namespace grid_detail

// The tile in a file that libheif wrote of one HEVC picture: its only hvcC
// box and the whole of its mdat.
inline HevcTile hevc_tile(const std::vector<std::uint8_t>& file)
{
    using namespace grid_detail;
    HevcTile tile;
    const auto meta = child(file, "meta");
    const auto mdat = child(file, "mdat");
    if (!meta || !mdat)
        throw std::runtime_error("no meta or mdat");
    const auto iprp = child(meta->subspan(4), "iprp");
    const auto ipco = iprp ? child(*iprp, "ipco") : std::nullopt;
    if (!ipco || !child(*ipco, "hvcC", &tile.hvcc_box))
        throw std::runtime_error("no hvcC");
    tile.data.assign(mdat->begin(), mdat->end());
    return tile;
}

// A HEIF file whose primary item is a grid of rows × columns tiles of
// tile_width × tile_height (row by row), shown as output_width ×
// output_height, the tiles' right and bottom edges cut off where the grid is
// larger. The grid's ispe says the same, or header_width × header_height
// where those are given.
inline std::vector<std::uint8_t> grid_file(const std::vector<HevcTile>& tiles, int rows, int columns, int tile_width,
                                           int tile_height, int output_width, int output_height,
                                           int header_width = 0, int header_height = 0)
{
    using namespace grid_detail;
    const std::uint16_t grid_id = static_cast<std::uint16_t>(tiles.size() + 1);
    Bytes grid_data{0, 0, static_cast<std::uint8_t>(rows - 1), static_cast<std::uint8_t>(columns - 1)};
    put(grid_data, static_cast<std::uint64_t>(output_width), 2);
    put(grid_data, static_cast<std::uint64_t>(output_height), 2);

    Bytes ftyp;
    put(ftyp, "heic");
    put(ftyp, 0, 4);
    put(ftyp, "mif1heic");
    const Bytes file_type = box("ftyp", ftyp);

    // Offsets have a fixed width, so the meta box is as long with any of them.
    auto meta_box = [&](std::size_t mdat_payload) {
        Bytes hdlr;
        put(hdlr, 0, 4);
        put(hdlr, "pict");
        for (int reserved = 0; reserved < 3; ++reserved)
            put(hdlr, 0, 4);
        put(hdlr, 0, 1);
        Bytes pitm;
        put(pitm, grid_id, 2);

        Bytes infos;
        put(infos, tiles.size() + 1, 2);
        Bytes iloc{0x44, 0x00};
        put(iloc, grid_id, 2);
        std::size_t offset = mdat_payload;
        auto item = [&](std::uint16_t id, std::string_view type, std::size_t length) {
            Bytes infe;
            put(infe, id, 2);
            put(infe, 0, 2);
            put(infe, type);
            put(infe, 0, 1);
            put(infos, full_box("infe", 2, infe));
            put(iloc, id, 2);
            put(iloc, 0, 2);
            put(iloc, 1, 2);
            put(iloc, offset, 4);
            put(iloc, length, 4);
            offset += length;
        };
        for (std::size_t i = 0; i < tiles.size(); ++i)
            item(static_cast<std::uint16_t>(i + 1), "hvc1", tiles[i].data.size());
        item(grid_id, "grid", grid_data.size());

        Bytes dimg;
        put(dimg, grid_id, 2);
        put(dimg, tiles.size(), 2);
        for (std::size_t i = 0; i < tiles.size(); ++i)
            put(dimg, i + 1, 2);

        // Properties: each tile's hvcC, then the tiles' ispe, then the grid's.
        Bytes ipco;
        for (const HevcTile& tile : tiles)
            put(ipco, tile.hvcc_box);
        Bytes tile_size;
        put(tile_size, static_cast<std::uint64_t>(tile_width), 4);
        put(tile_size, static_cast<std::uint64_t>(tile_height), 4);
        put(ipco, full_box("ispe", 0, tile_size));
        Bytes grid_size;
        put(grid_size, static_cast<std::uint64_t>(header_width != 0 ? header_width : output_width), 4);
        put(grid_size, static_cast<std::uint64_t>(header_height != 0 ? header_height : output_height), 4);
        put(ipco, full_box("ispe", 0, grid_size));
        // Property indices of 7 bits, or of 15 where there are more properties.
        const bool wide = tiles.size() + 2 > 127;
        const int index_bytes = wide ? 2 : 1;
        const std::uint64_t essential = wide ? 0x8000 : 0x80;
        Bytes ipma;
        put(ipma, tiles.size() + 1, 4);
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            put(ipma, i + 1, 2);
            put(ipma, 2, 1);
            put(ipma, essential | (i + 1), index_bytes);
            put(ipma, tiles.size() + 1, index_bytes);
        }
        put(ipma, grid_id, 2);
        put(ipma, 1, 1);
        put(ipma, tiles.size() + 2, index_bytes);

        Bytes meta;
        put(meta, full_box("hdlr", 0, hdlr));
        put(meta, full_box("pitm", 0, pitm));
        put(meta, full_box("iinf", 0, infos));
        put(meta, full_box("iref", 0, box("dimg", dimg)));
        put(meta, full_box("iloc", 0, iloc));
        put(meta, box("iprp", [&] {
                Bytes iprp = box("ipco", ipco);
                Bytes association = full_box("ipma", 0, ipma);
                association[11] = wide ? 1 : 0;  // the flags' lowest bit
                put(iprp, association);
                return iprp;
            }()));
        return full_box("meta", 0, meta);
    };
    const std::size_t mdat_payload = file_type.size() + meta_box(0).size() + 8;

    Bytes mdat;
    for (const HevcTile& tile : tiles)
        put(mdat, tile.data);
    put(mdat, grid_data);

    Bytes file = file_type;
    put(file, meta_box(mdat_payload));
    put(file, box("mdat", mdat));
    return file;
}

}  // namespace fv::test
