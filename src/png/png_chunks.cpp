#include "png/png_chunks.h"

#include "platform/byte_order.h"
#include "platform/errors.h"

#include <cstring>

namespace fv {

namespace {

bool is_type(const std::uint8_t* chunk, const char* type) { return std::memcmp(chunk + 4, type, 4) == 0; }

}  // namespace

// libpng only warns when a chunk is longer than its limits and then allocates
// for it anyway, so a chunk header promising more than the file holds would
// cost a huge allocation before the short read fails. Every chunk before the
// image data must fit in the file. From the first IDAT on, a file that ends
// early is read as far as it goes: image data is streamed, with nothing
// allocated for its length, and any other chunk cut off (or claiming more
// than the file holds) ends the part of the file that libpng is shown.
ChunkScan scan_chunks(std::span<const std::uint8_t> file)
{
    ChunkScan scan{file.size(), false};
    std::size_t at = 8;
    bool image_data = false;
    while (at <= file.size() && file.size() - at >= 8) {
        const std::uint8_t* chunk = file.data() + at;
        const std::size_t length = load_u32(chunk, ByteOrder::big);
        const bool idat = is_type(chunk, "IDAT");
        // Data and checksum must follow the 8 header bytes.
        if (length > file.size() - at - 8 || file.size() - at - 8 - length < 4) {
            if (!image_data && !idat)
                throw Error(IoFailure::stream_read);
            if (!idat)
                scan.readable_length = at;
            return scan;
        }
        if (is_type(chunk, "IEND"))
            break;
        scan.exif_after_image_data = scan.exif_after_image_data || (image_data && is_type(chunk, "eXIf"));
        image_data = image_data || idat;
        at += 12 + length;
    }
    return scan;
}

}  // namespace fv
