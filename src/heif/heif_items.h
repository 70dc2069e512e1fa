// The sizes of the pictures libheif makes on its way to a file's primary
// picture, read from the meta box before anything is decoded: a grid's or
// overlay's own data may give a size other than its header, and its tiles
// may be many.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace fv {

struct HeifDecodeSizes {
    // The size the primary picture's header (its ispe) gives.
    std::int64_t header_width = 0;
    std::int64_t header_height = 0;
    // The size the primary picture is decoded at (its grid's or overlay's
    // canvas where it is one), before it is cropped and turned.
    std::int64_t width = 0;
    std::int64_t height = 0;
    // The largest canvas a grid or overlay on the way is put together on.
    std::int64_t canvas_pixels = 0;
    // The coded pictures decoded on the way (the tiles, the alpha plane's),
    // each as often as it is used and at the larger of its header's and its
    // stream's size, and the longest side of any picture.
    std::int64_t coded_pixels = 0;
    std::int64_t longest_side = 0;
    // A grid's or overlay's data could not be read: its size is unknown.
    bool unknown_canvas = false;
    // The first coded picture whose stream holds a larger picture than its
    // header says, beyond padding to whole coding blocks; its coded pictures
    // count at their stream's size.
    struct Mismatch {
        std::int64_t coded_width = 0;
        std::int64_t coded_height = 0;
        std::int64_t header_width = 0;
        std::int64_t header_height = 0;
    };
    std::optional<Mismatch> larger_stream;
    // Why the size in a coded picture's stream cannot be read; empty where it can.
    std::string unreadable_stream;
};

// What decoding item (the primary picture) and its alpha picture make, as
// far as the file's boxes say; a box libheif does not need is not looked at.
// Damage that libheif would refuse leaves the sizes of what could be read.
HeifDecodeSizes heif_decode_sizes(std::span<const std::uint8_t> file, std::uint32_t item);

// What is wrong with the references of the file's derived pictures (grids,
// overlays, identities): one made of no picture, of one that is not there
// or is no picture, or, through others, of itself; or a file of more than
// one meta box, whose items libheif mixes. libheif does not survive them.
// Empty where nothing is, or where the file has no meta box to look in.
std::string heif_reference_damage(std::span<const std::uint8_t> file);

}  // namespace fv
