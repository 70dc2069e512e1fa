// JPEG XL files made and looked into with libjxl itself, apart from the
// program's codec.
#pragma once

#include "pixels/bitmap.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <jxl/decode.h>
#include <jxl/encode.h>

namespace fv::test {

// Callers name the fields, as in {.lossless = true, .orientation = 6}. C++ wants named fields in
// the order they are declared, so reordering them breaks such calls.
struct JxlFileOptions {
    bool lossless = false;
    float distance = 1.0f;  // when lossy
    int orientation = 1;
    // Display P3 primaries with the sRGB transfer, as an encoded colour space.
    bool display_p3 = false;
    // Boxes after the codestream, Brotli-compressed: the harder case for a reader.
    std::vector<std::uint8_t> exif{};  // TIFF data
    std::string xmp{};
};

// The picture red first, alpha last where the raster is transparent.
inline std::vector<std::uint8_t> rgb_pixels(const TBitmap& raster)
{
    // Rows are read blue first in steps of three or four bytes, and row(y) is asked for anew on
    // each row, so padding at a row's end stays out. The result has no gaps, as the align value 0
    // in jxl_file's pixel format says.
    const bool alpha = raster.transparent();
    const int samples = alpha ? 4 : 3;
    std::vector<std::uint8_t> pixels;
    for (std::int32_t y = 0; y < raster.height(); ++y) {
        const std::uint8_t* in = raster.row(y);
        for (std::int32_t x = 0; x < raster.width(); ++x, in += samples) {
            pixels.insert(pixels.end(), {in[2], in[1], in[0]});
            if (alpha)
                pixels.push_back(in[3]);
        }
    }
    return pixels;
}

// What the encoder has made of its closed input.
inline std::vector<std::uint8_t> encoder_output(JxlEncoder* encoder)
{
    std::vector<std::uint8_t> file(1 << 16);
    std::size_t used = 0;
    for (;;) {
        // Growing the vector may move its storage, so the pointer and the room left are worked out
        // again from the offset each time.
        std::uint8_t* next = file.data() + used;
        std::size_t room = file.size() - used;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &room);
        used = static_cast<std::size_t>(next - file.data());
        if (status != JXL_ENC_NEED_MORE_OUTPUT)
            break;
        file.resize(file.size() * 2);
    }
    file.resize(used);
    return file;
}

// A file of one frame per raster (an animation when there are several).
inline std::vector<std::uint8_t> jxl_file(std::span<const TBitmap> frames, const JxlFileOptions& options = {})
{
    JxlEncoder* encoder = JxlEncoderCreate(nullptr);
    // There must be at least one frame. The size and transparency of the first go into the header
    // for the whole file, so the others have to match it.
    const TBitmap& first = frames.front();
    const bool boxes = !options.exif.empty() || !options.xmp.empty();
    if (boxes)
        JxlEncoderUseBoxes(encoder);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = static_cast<std::uint32_t>(first.width());
    info.ysize = static_cast<std::uint32_t>(first.height());
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    info.alpha_bits = first.transparent() ? 8 : 0;
    info.num_extra_channels = first.transparent() ? 1 : 0;
    // Without the original profile libjxl stores the colours as XYB, which loses precision, so a
    // lossless file needs this flag. Tests read it back to tell lossless results from lossy ones.
    info.uses_original_profile = options.lossless ? JXL_TRUE : JXL_FALSE;
    info.orientation = static_cast<JxlOrientation>(options.orientation);
    if (frames.size() > 1) {
        info.have_animation = JXL_TRUE;
        // Ten ticks a second and a duration of one tick show each frame for 100 ms.
        info.animation.tps_numerator = 10;
        info.animation.tps_denominator = 1;
    }
    // libjxl accepts a colour encoding only after the basic info, and wants both before the first
    // frame.
    JxlEncoderSetBasicInfo(encoder, &info);
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
    if (options.display_p3)
        colour.primaries = JXL_PRIMARIES_P3;
    JxlEncoderSetColorEncoding(encoder, &colour);

    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder, nullptr);
    // ResultKind measures the codec's lossless results against the size of a file made here, so
    // another effort moves that limit.
    JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, 3);
    if (options.lossless)
        JxlEncoderSetFrameLossless(settings, JXL_TRUE);
    else
        JxlEncoderSetFrameDistance(settings, options.distance);
    for (const TBitmap& frame : frames) {
        if (frames.size() > 1) {
            JxlFrameHeader header;
            JxlEncoderInitFrameHeader(&header);
            header.duration = 1;
            JxlEncoderSetFrameHeader(settings, &header);
        }
        const std::vector<std::uint8_t> pixels = rgb_pixels(frame);
        const JxlPixelFormat format{frame.transparent() ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size());
    }
    // Closes the frames alone: the encoder then knows which frame is the last, while boxes can
    // still be added.
    JxlEncoderCloseFrames(encoder);
    if (!options.exif.empty()) {
        // An Exif box starts with a four-byte offset to the TIFF header, and zero means that it
        // follows at once. TIFF data of 26 bytes makes a content of 30.
        std::vector<std::uint8_t> exif(4, 0);
        exif.insert(exif.end(), options.exif.begin(), options.exif.end());
        JxlEncoderAddBox(encoder, "Exif", exif.data(), exif.size(), JXL_TRUE);
    }
    if (!options.xmp.empty())
        JxlEncoderAddBox(encoder, "xml ", reinterpret_cast<const std::uint8_t*>(options.xmp.data()), options.xmp.size(),
                         JXL_TRUE);
    JxlEncoderCloseInput(encoder);
    std::vector<std::uint8_t> file = encoder_output(encoder);
    JxlEncoderDestroy(encoder);
    return file;
}

// A file of one frame.
inline std::vector<std::uint8_t> jxl_file(const TBitmap& frame, const JxlFileOptions& options = {})
{
    return jxl_file(std::span(&frame, 1), options);
}

// A JPEG transcoded without loss, with the box that rebuilds it byte for
// byte (jbrd), as `cjxl photo.jpg` makes it.
inline std::vector<std::uint8_t> jxl_holding_jpeg(const std::vector<std::uint8_t>& jpeg)
{
    JxlEncoder* encoder = JxlEncoderCreate(nullptr);
    JxlEncoderStoreJPEGMetadata(encoder, JXL_TRUE);
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder, nullptr);
    std::vector<std::uint8_t> file;
    // libjxl takes the size and colours from the JPEG itself, so no basic info is set. If it does
    // not accept the data, the result is an empty vector.
    if (JxlEncoderAddJPEGFrame(settings, jpeg.data(), jpeg.size()) == JXL_ENC_SUCCESS) {
        JxlEncoderCloseInput(encoder);
        file = encoder_output(encoder);
    }
    JxlEncoderDestroy(encoder);
    return file;
}

// The pixels count only when ok is true, which a fully decoded image sets. The Exif box still
// begins with its four-byte offset before the TIFF data.
struct JxlDecoded {
    JxlBasicInfo info{};
    std::vector<std::uint8_t> pixels;  // red first, alpha last where there is alpha
    std::vector<std::uint8_t> exif_box;  // as stored, raw
    std::vector<std::uint8_t> xml_box;
    bool ok = false;
};

// The first frame as libjxl decodes it, in sRGB, turned by the codestream's
// orientation unless kept as stored; and the uncompressed metadata boxes.
inline JxlDecoded jxl_decode(const std::vector<std::uint8_t>& file, bool keep_orientation = false)
{
    JxlDecoded decoded;
    JxlDecoder* decoder = JxlDecoderCreate(nullptr);
    JxlDecoderSubscribeEvents(decoder, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE | JXL_DEC_BOX);
    // Unless the orientation is kept, libjxl reports the info as turned too: sides swapped where
    // needed, and orientation 1. A test of the stored orientation has to pass true.
    JxlDecoderSetKeepOrientation(decoder, keep_orientation ? JXL_TRUE : JXL_FALSE);
    JxlDecoderSetInput(decoder, file.data(), file.size());
    JxlDecoderCloseInput(decoder);
    JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    std::vector<std::uint8_t>* box = nullptr;
    std::vector<std::uint8_t> room;
    // The room is sized by the raw box, header included, so it is larger than the content.
    // Releasing the buffer returns the number of unused bytes, which are cut off the end. A null
    // box means that no buffer was handed over.
    const auto finish_box = [&] {
        if (box != nullptr)
            box->assign(room.begin(), room.end() - static_cast<std::ptrdiff_t>(JxlDecoderReleaseBoxBuffer(decoder)));
        box = nullptr;
    };
    for (bool going = true; going;) {
        switch (JxlDecoderProcessInput(decoder)) {
        case JXL_DEC_BASIC_INFO:
            JxlDecoderGetBasicInfo(decoder, &decoded.info);
            format.num_channels = decoded.info.alpha_bits > 0 ? 4 : 3;
            break;
        case JXL_DEC_COLOR_ENCODING: {
            JxlColorEncoding srgb;
            JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
            JxlDecoderSetPreferredColorProfile(decoder, &srgb);
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            std::size_t size = 0;
            JxlDecoderImageOutBufferSize(decoder, &format, &size);
            decoded.pixels.resize(size);
            JxlDecoderSetImageOutBuffer(decoder, &format, decoded.pixels.data(), size);
            break;
        }
        case JXL_DEC_FULL_IMAGE: decoded.ok = true; break;
        case JXL_DEC_BOX: {
            // A new box event ends the box before it, whose buffer must be released before another
            // can be set.
            finish_box();
            JxlBoxType type;
            // JXL_FALSE asks for the type as stored, so a Brotli-compressed box reads "brob" and
            // is passed over. That includes the boxes jxl_file adds.
            JxlDecoderGetBoxType(decoder, type, JXL_FALSE);
            if (std::memcmp(type, "Exif", 4) == 0)
                box = &decoded.exif_box;
            else if (std::memcmp(type, "xml ", 4) == 0)
                box = &decoded.xml_box;
            if (box != nullptr) {
                std::uint64_t size = 0;
                JxlDecoderGetBoxSizeRaw(decoder, &size);
                room.assign(size, 0);
                JxlDecoderSetBoxBuffer(decoder, room.data(), room.size());
            }
            break;
        }
        case JXL_DEC_SUCCESS:
            // No box event follows the last box, so its content is collected here.
            finish_box();
            going = false;
            break;
        default: going = false; break;
        }
    }
    JxlDecoderDestroy(decoder);
    return decoded;
}

}  // namespace fv::test
