// WebP files made and looked into with libwebp itself, apart from the
// program's codec.
#pragma once

#include "engine/bitmap.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace fv::test {

inline std::vector<std::uint8_t> take_webp(std::uint8_t* bytes, std::size_t size)
{
    std::vector<std::uint8_t> file(bytes, bytes + size);
    WebPFree(bytes);
    return file;
}

// A still picture of a 24-bit raster, or a 32-bit transparent one with alpha.
inline std::vector<std::uint8_t> webp_file(const TBitmap& raster, bool lossless, float quality = 90)
{
    std::uint8_t* bytes = nullptr;
    const int stride = static_cast<int>(raster.stride());
    const int w = raster.width(), h = raster.height();
    std::size_t size = 0;
    if (raster.transparent())
        size = lossless ? WebPEncodeLosslessBGRA(raster.row(0), w, h, stride, &bytes)
                        : WebPEncodeBGRA(raster.row(0), w, h, stride, quality, &bytes);
    else
        size = lossless ? WebPEncodeLosslessBGR(raster.row(0), w, h, stride, &bytes)
                        : WebPEncodeBGR(raster.row(0), w, h, stride, quality, &bytes);
    return take_webp(bytes, size);
}

// An animation of flat frames covering the canvas, one colour each (blue, green, red).
inline std::vector<std::uint8_t> animated_webp(int width, int height, const std::vector<std::uint32_t>& bgr_colours)
{
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const std::uint32_t colour : bgr_colours) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.width = width;
        picture.height = height;
        picture.use_argb = 1;
        WebPPictureAlloc(&picture);
        for (int i = 0; i < width * height; ++i)
            picture.argb[i] = 0xFF000000u | colour;
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    WebPAnimEncoderDelete(encoder);
    std::vector<std::uint8_t> file(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    return file;
}

// The file with a chunk set (ICCP, EXIF, XMP).
inline std::vector<std::uint8_t> with_webp_chunk(const std::vector<std::uint8_t>& file, const char* fourcc,
                                                 const std::vector<std::uint8_t>& bytes)
{
    const WebPData image{file.data(), file.size()};
    WebPMux* mux = WebPMuxCreate(&image, 1);
    const WebPData chunk{bytes.data(), bytes.size()};
    WebPMuxSetChunk(mux, fourcc, &chunk, 1);
    WebPData assembled;
    WebPDataInit(&assembled);
    WebPMuxAssemble(mux, &assembled);
    WebPMuxDelete(mux);
    std::vector<std::uint8_t> result(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    return result;
}

// A chunk of a file as libwebp's demuxer finds it; empty when there is none.
inline std::vector<std::uint8_t> webp_chunk(const std::vector<std::uint8_t>& file, const char* fourcc)
{
    const WebPData data{file.data(), file.size()};
    WebPDemuxer* demuxer = WebPDemux(&data);
    std::vector<std::uint8_t> bytes;
    WebPChunkIterator chunk;
    if (demuxer != nullptr && WebPDemuxGetChunk(demuxer, fourcc, 1, &chunk)) {
        bytes.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demuxer);
    return bytes;
}

inline WebPBitstreamFeatures webp_features(const std::vector<std::uint8_t>& file)
{
    WebPBitstreamFeatures features{};
    WebPGetFeatures(file.data(), file.size(), &features);
    return features;
}

// The picture as libwebp decodes it: blue, green, red, alpha.
inline std::vector<std::uint8_t> webp_bgra(const std::vector<std::uint8_t>& file, int* width, int* height)
{
    std::uint8_t* pixels = WebPDecodeBGRA(file.data(), file.size(), width, height);
    if (pixels == nullptr)
        return {};
    return take_webp(pixels, static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height) * 4);
}

}  // namespace fv::test
