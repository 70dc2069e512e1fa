/*
 * Connects BMP encoding and decoding in memory to files on disk: loading reads the whole file
 * before decoding, and saving hands the encoded bytes to the output file in one write.
 */
#include "engine/bmp.h"

#include "platform/errors.h"
#include "platform/file_io.h"

namespace fv {

void decode_bmp(std::span<const std::uint8_t>, TBitmap&) { throw Error(bitmap_not_valid_text); }

std::vector<std::uint8_t> encode_bmp(const TBitmap&) { return {}; }

void load_bmp_file(const std::string& path, TBitmap& raster) { decode_bmp(read_whole_file(path), raster); }

void save_bmp_file(const TBitmap& raster, const std::string& path)
{
    OutputFile file(path);
    file.write(encode_bmp(raster));
    file.close();
}

}  // namespace fv
