// Every format the program knows, one row each: what the command line, the
// window and the run need to know of it. A new format is one codec folder
// and one row here.
#pragma once

#include "codec/image_codec.h"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fv {

// What a result written in a format can hold.
struct ResultHolds {
    bool written = true;  // whether results are written in it at all
    bool alpha = false;   // transparency, given a 32-bit raster
    bool orientation = false;  // an orientation tag
    bool colour_profile = false;
    bool exif_xmp = false;
    // Whether the quality sets what is written; a format that writes either
    // lets its codec say which a source gets (ImageCodec::uses_quality).
    bool lossy = false;
    bool lossless = false;
    // An animation of several frames (ImageCodec::encode_animation).
    bool animation = false;
};

inline constexpr std::size_t signature_bytes = 64;  // what looks_like gets of a file, at most

struct FormatRow {
    // The name the command line, a stored settings file and --to give it;
    // also the extension of a result written in it.
    std::string_view name{};
    // Further names the command line takes for it.
    std::vector<std::string_view> aliases{};
    // The lower-case extensions (dot included) that choose it for a folder
    // search and for a result's format.
    std::vector<std::string_view> extensions{};
    std::vector<std::string_view> mime_types{};
    // Its name shown to people, with the mnemonic of its "Save as" item.
    std::string_view caption{};
    // The window's "Save as" item for it, and its place among them (and in --to's list).
    std::string_view save_as_item{};
    int save_as_place = 0;
    // The window's type box that chooses it (several formats may share one),
    // and that box's caption when it is the same in every language.
    std::string_view type_box{};
    std::string_view type_caption{};
    ResultHolds holds{};
    std::function<std::unique_ptr<const ImageCodec>(const CodecContext&)> create{};
    // Whether a file's first bytes are of this format (none: the name alone decides).
    bool (*looks_like)(std::span<const std::uint8_t> head) = nullptr;
};

using FormatTable = std::vector<FormatRow>;

const FormatTable& format_table();

// The row a name or one of its aliases (with_aliases) stands for.
inline std::optional<std::size_t> format_named(const FormatTable& table, std::string_view name,
                                               bool with_aliases = true)
{
    for (std::size_t row = 0; row < table.size(); ++row) {
        const auto& aliases = table[row].aliases;
        if (table[row].name == name ||
            (with_aliases && std::find(aliases.begin(), aliases.end(), name) != aliases.end()))
            return row;
    }
    return std::nullopt;
}

// The caption without its mnemonic: "JPEG XL".
inline std::string plain_caption(const FormatRow& row)
{
    std::string caption(row.caption);
    std::erase(caption, '&');
    return caption;
}

// The rows results are written in, in the order the "Save as" menu and --to offer them.
inline std::vector<std::size_t> result_formats(const FormatTable& table)
{
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < table.size(); ++row) {
        if (table[row].holds.written)
            rows.push_back(row);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [&](std::size_t a, std::size_t b) { return table[a].save_as_place < table[b].save_as_place; });
    return rows;
}

// The types a folder search takes: every type, or those chosen, by their row in the table.
inline constexpr std::size_t max_formats = 32;

struct TypeSelection {
    bool all = true;
    std::bitset<max_formats> chosen;

    bool takes(std::size_t row) const { return all || (row < max_formats && chosen.test(row)); }
    void choose(std::size_t row)
    {
        if (row < max_formats)
            chosen.set(row);
    }
    friend bool operator==(const TypeSelection&, const TypeSelection&) = default;
};

}  // namespace fv
