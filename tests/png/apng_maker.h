// APNG files put together chunk by chunk around frames that libpng itself
// compressed, apart from the program's codec.
#pragma once

#include "png/png_maker.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fv::test {

struct ApngFrameSpec {
    PngPicture picture;  // its size is the frame's
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint16_t delay_numerator = 1;
    std::uint16_t delay_denominator = 10;
    std::uint8_t dispose = 0;  // 0 none, 1 background, 2 previous
    std::uint8_t blend = 0;    // 0 source, 1 over
};

inline void put_be32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void put_chunk(std::vector<std::uint8_t>& out, const std::string& type, const std::vector<std::uint8_t>& data)
{
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t type_at = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, crc32(&out[type_at], 4 + data.size()));
}

// The image data of a file libpng wrote, one payload per IDAT chunk.
inline std::vector<std::vector<std::uint8_t>> idat_payloads(const std::vector<std::uint8_t>& png)
{
    std::vector<std::vector<std::uint8_t>> payloads;
    for (const ChunkAt& chunk : list_chunks(png)) {
        if (chunk.type == "IDAT")
            payloads.emplace_back(png.begin() + static_cast<std::ptrdiff_t>(chunk.offset + 8),
                                  png.begin() + static_cast<std::ptrdiff_t>(chunk.offset + 8 + chunk.length));
    }
    return payloads;
}

// An animation on a canvas of the first frame's size, or of the hidden
// image's, which then stands in IDAT outside the animation. Every frame is
// of the first one's colour type; its PLTE, tRNS and gAMA serve them all.
inline std::vector<std::uint8_t> apng_file(const std::vector<ApngFrameSpec>& frames, std::uint32_t plays = 0,
                                           const std::optional<PngPicture>& hidden = std::nullopt)
{
    const PngPicture& canvas = hidden ? *hidden : frames.front().picture;
    const std::vector<std::uint8_t> head = make_png(hidden ? *hidden : canvas);
    std::vector<std::uint8_t> file(head.begin(), head.begin() + 8);
    // IHDR and the chunks before the image data, with acTL among them.
    for (const ChunkAt& chunk : list_chunks(head)) {
        if (chunk.type == "IDAT")
            break;
        file.insert(file.end(), head.begin() + static_cast<std::ptrdiff_t>(chunk.offset),
                    head.begin() + static_cast<std::ptrdiff_t>(chunk.offset + 12 + chunk.length));
        if (chunk.type == "IHDR") {
            std::vector<std::uint8_t> control;
            put_be32(control, static_cast<std::uint32_t>(frames.size()));
            put_be32(control, plays);
            put_chunk(file, "acTL", control);
        }
    }
    std::uint32_t sequence = 0;
    if (hidden) {
        for (const auto& payload : idat_payloads(head))
            put_chunk(file, "IDAT", payload);
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const ApngFrameSpec& frame = frames[i];
        std::vector<std::uint8_t> control;
        put_be32(control, sequence++);
        put_be32(control, frame.picture.width);
        put_be32(control, frame.picture.height);
        put_be32(control, frame.x);
        put_be32(control, frame.y);
        control.push_back(static_cast<std::uint8_t>(frame.delay_numerator >> 8));
        control.push_back(static_cast<std::uint8_t>(frame.delay_numerator));
        control.push_back(static_cast<std::uint8_t>(frame.delay_denominator >> 8));
        control.push_back(static_cast<std::uint8_t>(frame.delay_denominator));
        control.push_back(frame.dispose);
        control.push_back(frame.blend);
        put_chunk(file, "fcTL", control);
        for (const auto& payload : idat_payloads(make_png(frame.picture))) {
            if (i == 0 && !hidden) {
                put_chunk(file, "IDAT", payload);
                continue;
            }
            std::vector<std::uint8_t> data;
            put_be32(data, sequence++);
            data.insert(data.end(), payload.begin(), payload.end());
            put_chunk(file, "fdAT", data);
        }
    }
    put_chunk(file, "IEND", {});
    return file;
}

// A picture of one colour: red, green, blue and, for RGBA, alpha.
inline PngPicture flat_picture(std::uint32_t width, std::uint32_t height, std::vector<std::uint16_t> colour)
{
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.colour_type = colour.size() == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    for (std::uint32_t i = 0; i < width * height; ++i)
        picture.samples.insert(picture.samples.end(), colour.begin(), colour.end());
    return picture;
}

}  // namespace fv::test
