// WebP files made and looked into with libwebp itself, apart from the
// program's codec.
#pragma once

#include "pixels/bitmap.h"

#include <cstdint>
#include <algorithm>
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

// A lossless file of a 24-bit raster at one of libwebp's presets 0..9, as
// `cwebp -lossless -z LEVEL` makes it.
inline std::vector<std::uint8_t> webp_lossless_at(const TBitmap& raster, int level)
{
    WebPConfig config;
    WebPConfigInit(&config);
    WebPConfigLosslessPreset(&config, level);
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = raster.width();
    picture.height = raster.height();
    picture.use_argb = 1;
    WebPPictureImportBGR(&picture, raster.row(0), static_cast<int>(raster.stride()));
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    std::vector<std::uint8_t> file(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    return file;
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

// One frame of an animation put together chunk by chunk: the picture of a
// still file at x, y (even), shown for duration milliseconds.
struct WebpFrame {
    std::vector<std::uint8_t> still;
    int x = 0;
    int y = 0;
    int duration = 100;
    bool dispose_to_background = false;  // its rectangle is cleared once it was shown
    bool blend = true;  // laid over what is shown (else it replaces its rectangle)
};

// An animation of those frames on a canvas of any size: a huge canvas costs
// nothing to make.
inline std::vector<std::uint8_t> webp_animation(int canvas_width, int canvas_height,
                                                const std::vector<WebpFrame>& frames, int loops = 0)
{
    auto put24 = [](std::vector<std::uint8_t>& b, std::uint32_t value) {
        for (int i = 0; i < 3; ++i)
            b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    auto put32 = [](std::vector<std::uint8_t>& b, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    auto chunk = [&](std::vector<std::uint8_t>& b, const char* fourcc, const std::vector<std::uint8_t>& payload) {
        b.insert(b.end(), fourcc, fourcc + 4);
        put32(b, static_cast<std::uint32_t>(payload.size()));
        b.insert(b.end(), payload.begin(), payload.end());
        if (payload.size() % 2 != 0)
            b.push_back(0);
    };
    std::vector<std::uint8_t> vp8x{0x02 | 0x10, 0, 0, 0};  // animation, alpha
    put24(vp8x, static_cast<std::uint32_t>(canvas_width - 1));
    put24(vp8x, static_cast<std::uint32_t>(canvas_height - 1));
    std::vector<std::uint8_t> anim;
    put32(anim, 0xFFFFFFFF);  // background
    anim.push_back(static_cast<std::uint8_t>(loops));
    anim.push_back(static_cast<std::uint8_t>(loops >> 8));
    std::vector<std::uint8_t> body{'W', 'E', 'B', 'P'};
    chunk(body, "VP8X", vp8x);
    chunk(body, "ANIM", anim);

    for (const WebpFrame& frame : frames) {
        const std::vector<std::uint8_t>& still = frame.still;
        // The frame's own chunks: its alpha and its bitstream.
        std::vector<std::uint8_t> frame_data;
        for (std::size_t pos = 12; pos + 8 <= still.size();) {
            const std::uint32_t size = still[pos + 4] | still[pos + 5] << 8 | still[pos + 6] << 16 |
                                       static_cast<std::uint32_t>(still[pos + 7]) << 24;
            const std::size_t whole = 8 + size + size % 2;
            const std::string fourcc(reinterpret_cast<const char*>(still.data() + pos), 4);
            if (fourcc == "ALPH" || fourcc == "VP8 " || fourcc == "VP8L")
                frame_data.insert(frame_data.end(), still.begin() + static_cast<std::ptrdiff_t>(pos),
                                  still.begin() + static_cast<std::ptrdiff_t>(std::min(still.size(), pos + whole)));
            pos += whole;
        }
        WebPBitstreamFeatures features{};
        WebPGetFeatures(still.data(), still.size(), &features);
        std::vector<std::uint8_t> anmf;
        put24(anmf, static_cast<std::uint32_t>(frame.x / 2));
        put24(anmf, static_cast<std::uint32_t>(frame.y / 2));
        put24(anmf, static_cast<std::uint32_t>(features.width - 1));
        put24(anmf, static_cast<std::uint32_t>(features.height - 1));
        put24(anmf, static_cast<std::uint32_t>(frame.duration));
        anmf.push_back(static_cast<std::uint8_t>((frame.blend ? 0 : 2) | (frame.dispose_to_background ? 1 : 0)));
        anmf.insert(anmf.end(), frame_data.begin(), frame_data.end());
        chunk(body, "ANMF", anmf);
    }
    std::vector<std::uint8_t> file{'R', 'I', 'F', 'F'};
    put32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// An animation of one frame, the picture of a still file, at x, y (even) on
// a canvas of any size.
inline std::vector<std::uint8_t> animation_around(const std::vector<std::uint8_t>& still, int canvas_width,
                                                  int canvas_height, int x = 0, int y = 0)
{
    return webp_animation(canvas_width, canvas_height, {{.still = still, .x = x, .y = y}});
}

// Every frame of an animation as libwebp's animation decoder composes it
// (blue, green, red, alpha), and how long each is shown in milliseconds.
struct WebpFrames {
    std::vector<std::vector<std::uint8_t>> pixels;
    std::vector<int> durations;
    std::uint32_t loops = 0;
};

inline WebpFrames webp_frames(const std::vector<std::uint8_t>& file)
{
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_BGRA;
    const WebPData data{file.data(), file.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    WebpFrames frames;
    WebPAnimInfo info;
    if (decoder != nullptr && WebPAnimDecoderGetInfo(decoder, &info)) {
        frames.loops = info.loop_count;
        std::uint8_t* canvas = nullptr;
        int timestamp = 0, last = 0;
        while (WebPAnimDecoderGetNext(decoder, &canvas, &timestamp)) {
            frames.pixels.emplace_back(canvas, canvas + std::size_t{info.canvas_width} * info.canvas_height * 4);
            frames.durations.push_back(timestamp - last);
            last = timestamp;
        }
    }
    WebPAnimDecoderDelete(decoder);
    return frames;
}

// The first frame of an animation as libwebp's animation decoder composes
// it: blue, green, red, alpha.
inline std::vector<std::uint8_t> first_frame_bgra(const std::vector<std::uint8_t>& file)
{
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_BGRA;
    const WebPData data{file.data(), file.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    std::vector<std::uint8_t> pixels;
    WebPAnimInfo info;
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (decoder != nullptr && WebPAnimDecoderGetInfo(decoder, &info) &&
        WebPAnimDecoderGetNext(decoder, &canvas, &timestamp))
        pixels.assign(canvas, canvas + std::size_t{info.canvas_width} * info.canvas_height * 4);
    WebPAnimDecoderDelete(decoder);
    return pixels;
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
