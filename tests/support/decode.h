// A file through a codec as the run reads it: header, then every row.
#pragma once

#include "codec/image_codec.h"
#include "platform/file_io.h"
#include "run/file_job.h"
#include "run/pixel_pool.h"
#include "support/failure.h"

#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace fv::test {

struct Decoded {
    TBitmap raster;
    ImageHeader header;  // as it stands after the rows were read
};

inline Decoded decode_bytes(const ImageCodec& codec, std::span<const std::uint8_t> bytes)
{
    const auto reader = codec.open(bytes, {});
    TBitmap raster = whole_picture(*reader);
    return {std::move(raster), reader->header()};
}

// The cause a file fails with, opened and read whole; none when it reads.
inline std::error_code decode_failure(const ImageCodec& codec, std::span<const std::uint8_t> bytes,
                                      const DecodeLimits& limits = {})
{
    return failure_of([&] {
        const auto reader = codec.open(bytes, limits);
        whole_picture(*reader);
    });
}

inline Decoded decode_file(const ImageCodec& codec, const std::string& path)
{
    const std::vector<std::uint8_t> bytes = read_whole_file(path);
    return decode_bytes(codec, bytes);
}

// The picture sized and stretched by the run's own road for these settings.
inline TBitmap resize_file(const ImageCodec& codec, const std::string& path, const RunSettings& settings)
{
    const std::vector<std::uint8_t> bytes = read_whole_file(path);
    const auto reader = codec.open(bytes, {});
    PixelPool pixels(pixel_limit(settings));
    return resized_picture(*reader, settings, pixels);
}

// A run's settings for a fixed size of exactly width × height.
inline RunSettings fixed_size(std::int32_t width, std::int32_t height)
{
    RunSettings settings;
    settings.size = Lengths{width, height};
    return settings;
}

}  // namespace fv::test
