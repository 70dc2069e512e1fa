// HEIF files of any items, laid out box by box: coded pictures taken from
// files that libheif wrote, and derived pictures (grids, identities) made of
// them as a test wants, sound or not.
#pragma once

#include "heif/heif_grid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fv::test {

struct HeifItem {
    std::uint32_t id = 1;
    std::string type = "hvc1";
    std::vector<std::uint8_t> data{};
    // Whole property boxes (ispe, hvcC, av1C …), associated in this order.
    std::vector<std::vector<std::uint8_t>> properties{};
    // The pictures it is made of (its dimg references).
    std::vector<std::uint32_t> parts{};
};

inline std::vector<std::uint8_t> ispe_box(std::uint64_t width, std::uint64_t height)
{
    using namespace grid_detail;
    Bytes size;
    put(size, width, 4);
    put(size, height, 4);
    return full_box("ispe", 0, size);
}

// A grid's data: rows × columns tiles shown as width × height.
inline std::vector<std::uint8_t> grid_data(int rows, int columns, int width, int height)
{
    using namespace grid_detail;
    Bytes data{0, 0, static_cast<std::uint8_t>(rows - 1), static_cast<std::uint8_t>(columns - 1)};
    put(data, static_cast<std::uint64_t>(width), 2);
    put(data, static_cast<std::uint64_t>(height), 2);
    return data;
}

// The only coded picture of a file libheif wrote: its configuration box
// (hvcC or av1C) and the whole of its mdat.
inline HeifItem coded_item(const std::vector<std::uint8_t>& file, std::uint32_t id, std::uint64_t width,
                           std::uint64_t height)
{
    using namespace grid_detail;
    const auto meta = child(file, "meta");
    const auto mdat = child(file, "mdat");
    if (!meta || !mdat)
        throw std::runtime_error("no meta or mdat");
    const auto iprp = child(meta->subspan(4), "iprp");
    const auto ipco = iprp ? child(*iprp, "ipco") : std::nullopt;
    HeifItem item{.id = id};
    Bytes configuration;
    if (ipco && child(*ipco, "hvcC", &configuration)) {
        item.type = "hvc1";
    } else if (ipco && child(*ipco, "av1C", &configuration)) {
        item.type = "av01";
    } else {
        throw std::runtime_error("no decoder configuration");
    }
    item.data.assign(mdat->begin(), mdat->end());
    item.properties = {configuration, ispe_box(width, height)};
    return item;
}

inline std::vector<std::uint8_t> heif_file(const std::vector<HeifItem>& items, std::uint32_t primary,
                                           std::string_view brand = "heic")
{
    using namespace grid_detail;
    Bytes ftyp;
    put(ftyp, brand);
    put(ftyp, 0, 4);
    put(ftyp, "mif1");
    put(ftyp, brand);
    const Bytes file_type = box("ftyp", ftyp);

    std::size_t property_count = 0;
    for (const HeifItem& item : items)
        property_count += item.properties.size();
    const bool wide = property_count > 127;

    // Offsets have a fixed width, so the meta box is as long with any of them.
    auto meta_box = [&](std::size_t mdat_payload) {
        Bytes hdlr;
        put(hdlr, 0, 4);
        put(hdlr, "pict");
        for (int reserved = 0; reserved < 3; ++reserved)
            put(hdlr, 0, 4);
        put(hdlr, 0, 1);
        Bytes pitm;
        put(pitm, primary, 2);

        Bytes infos;
        put(infos, items.size(), 2);
        Bytes iloc{0x44, 0x00};
        put(iloc, items.size(), 2);
        Bytes references;
        Bytes ipco;
        Bytes ipma;
        put(ipma, items.size(), 4);
        std::size_t offset = mdat_payload;
        std::size_t property = 0;
        for (const HeifItem& item : items) {
            Bytes infe;
            put(infe, item.id, 2);
            put(infe, 0, 2);
            put(infe, item.type);
            put(infe, 0, 1);
            put(infos, full_box("infe", 2, infe));
            put(iloc, item.id, 2);
            put(iloc, 0, 2);
            put(iloc, 1, 2);
            put(iloc, offset, 4);
            put(iloc, item.data.size(), 4);
            offset += item.data.size();
            if (!item.parts.empty()) {
                Bytes dimg;
                put(dimg, item.id, 2);
                put(dimg, item.parts.size(), 2);
                for (const std::uint32_t part : item.parts)
                    put(dimg, part, 2);
                put(references, box("dimg", dimg));
            }
            put(ipma, item.id, 2);
            put(ipma, item.properties.size(), 1);
            for (const auto& properties : item.properties) {
                put(ipco, properties);
                put(ipma, ++property, wide ? 2 : 1);
            }
        }
        Bytes meta;
        put(meta, full_box("hdlr", 0, hdlr));
        put(meta, full_box("pitm", 0, pitm));
        put(meta, full_box("iinf", 0, infos));
        if (!references.empty())
            put(meta, full_box("iref", 0, references));
        put(meta, full_box("iloc", 0, iloc));
        Bytes iprp = box("ipco", ipco);
        Bytes association = full_box("ipma", 0, ipma);
        association[11] = wide ? 1 : 0;  // the flags' lowest bit
        put(iprp, association);
        put(meta, box("iprp", iprp));
        return full_box("meta", 0, meta);
    };
    const std::size_t mdat_payload = file_type.size() + meta_box(0).size() + 8;

    Bytes mdat;
    for (const HeifItem& item : items)
        put(mdat, item.data);
    Bytes file = file_type;
    put(file, meta_box(mdat_payload));
    put(file, box("mdat", mdat));
    return file;
}

}  // namespace fv::test
