// A look over a file's chunks before libpng is shown any of it: the file is
// hostile, and libpng trusts a chunk's length more than it should.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fv {

struct ChunkScan {
    // How much of the file libpng is shown.
    std::size_t readable_length = 0;
    // An eXIf chunk follows the image data within that part.
    bool exif_after_image_data = false;
};

// The file starts with the 8 bytes of the signature. Fails with a stream
// read error when a chunk before the image data claims more than the file
// holds.
ChunkScan scan_chunks(std::span<const std::uint8_t> file);

}  // namespace fv
