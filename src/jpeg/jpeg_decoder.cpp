/*
 * Reads a JPEG header through libjpeg on construction and later decodes the picture row by row
 * into a receiver. Decoding takes two guarded runs: the first sets the options and works out the
 * output size, the second starts libjpeg and pulls the rows. Between them the receiver's begin and
 * the local vectors allocate, where an exception can still be thrown. The options lead to one of
 * three row forms: palette indices, CMYK converted here, or blue, green, red written straight into
 * the receiver's memory.
 */
#include "jpeg/jpeg_decoder.h"

#include "jpeg/jpeg_markers.h"

#include <algorithm>
#include <array>
#include <vector>

#include <jerror.h>

static_assert(BITS_IN_JSAMPLE == 8, "rows are copied as bytes");

namespace fv {

namespace {

constexpr int quantised_colours = 236;

// Each value becomes the share of light a channel lets through (255 = no ink).
// Adobe writers store CMYK that way already, and libjpeg hands YCCK files
// over in that form; plain CMYK counts 255 as full ink.
void cmyk_to_bgr(const JSAMPLE* in, std::uint8_t* out, std::size_t width, bool inverted) noexcept
{
    for (std::size_t x = 0; x < width; ++x, in += 4, out += 3) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Yellow ink holds back blue, magenta green and cyan red, so each output is one ink's
        // light times black's, scaled back to 0 to 255 with rounding. For y = 200 and k = 128 that
        // is (25600 + 127) / 255 = 100.
        out[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
        out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        out[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
    }
}

// What the segments libjpeg kept while reading the header say.
PhotoMetadata saved_metadata(const jpeg_decompress_struct& info)
{
    std::vector<JpegMarker> markers;
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next)
        markers.push_back({m->marker, {m->data, m->data + m->data_length}});
    return metadata_from_markers(markers);
}

}  // namespace

JpegDecoder::JpegDecoder(std::span<const std::uint8_t> bytes) : decompressor_(bytes)
{
    jpeg_decompress_struct& info = decompressor_.info();
    bool progressive = false;
    decompressor_.run([&] {
        // Must come before the header is read, as libjpeg otherwise skips these segments. A
        // segment holds at most 65533 bytes of data, so the limit of 0xFFFF cuts none short.
        for (const int code : {jpeg_marker_app1, jpeg_marker_app2, jpeg_marker_com})
            jpeg_save_markers(&info, code, 0xFFFF);
        // TRUE makes a file that holds only tables, without a picture, an error.
        jpeg_read_header(&info, TRUE);
        progressive = jpeg_has_multiple_scans(&info) != FALSE;
    });
    progressive_ = progressive;
    metadata_ = saved_metadata(info);
}

std::int32_t JpegDecoder::width() const noexcept
{
    return static_cast<std::int32_t>(decompressor_.info().image_width);
}

std::int32_t JpegDecoder::height() const noexcept
{
    return static_cast<std::int32_t>(decompressor_.info().image_height);
}

bool JpegDecoder::grayscale() const noexcept
{
    return decompressor_.info().jpeg_color_space == JCS_GRAYSCALE;
}

std::int64_t JpegDecoder::whole_picture_bytes(const JpegSettings& settings) const noexcept
{
    const jpeg_decompress_struct& info = decompressor_.info();
    // For example, 800 × 600 pixels without subsampling are 100 × 75 blocks a component, 960,000
    // bytes each and 2,880,000 for three.
    std::int64_t bytes = 0;
    if (progressive_ || settings.progressive_display) {
        // Two bytes for each of a block's 64 coefficients, in every component.
        for (int i = 0; i < info.num_components; ++i)
            bytes += std::int64_t{info.comp_info[i].width_in_blocks} * info.comp_info[i].height_in_blocks * 128;
    }
    // decode has not set its options yet, so this judges by the file's own colour space. CMYK and
    // YCCK files come out as CMYK rows, which are not quantised.
    const bool quantised = info.jpeg_color_space != JCS_CMYK && info.jpeg_color_space != JCS_YCCK &&
                           (info.jpeg_color_space == JCS_GRAYSCALE || settings.pixel_format == JpegPixelFormat::bits8);
    // Three bytes a pixel for the two-pass quantiser, which decode turns off for best_speed.
    if (quantised && settings.performance == JpegPerformance::best_quality)
        bytes += std::int64_t{width()} * height() * 3;
    return bytes;
}

void JpegDecoder::decode(const JpegSettings& settings, JpegRows& rows)
{
    jpeg_decompress_struct& info = decompressor_.info();
    bool cmyk = false;
    bool quantise = false;
    bool buffered = false;

    decompressor_.run([&] {
        info.scale_num = 1;
        info.scale_denom = 1u << static_cast<unsigned>(settings.scale);
        info.do_block_smoothing = settings.smoothing ? TRUE : FALSE;
        // This must precede the tests below: with gray output cmyk becomes false and quantise
        // true, so the rows arrive as indices into a gray palette.
        if (settings.grayscale)
            info.out_color_space = JCS_GRAYSCALE;
        if (settings.performance == JpegPerformance::best_speed) {
            info.dct_method = JDCT_IFAST;
            info.two_pass_quantize = FALSE;
            info.dither_mode = JDITHER_ORDERED;
        }
        // libjpeg has no CMYK to RGB conversion: such rows are converted here.
        cmyk = info.out_color_space == JCS_CMYK;
        quantise = !cmyk && (info.out_color_space == JCS_GRAYSCALE || settings.pixel_format == JpegPixelFormat::bits8);
        if (quantise) {
            info.quantize_colors = TRUE;
            info.desired_number_of_colors = quantised_colours;
            // Anything but gray is quantised from RGB; libjpeg refuses
            // colour spaces it cannot convert instead of handing us odd rows.
            if (info.out_color_space != JCS_GRAYSCALE)
                info.out_color_space = JCS_RGB;
        } else if (!cmyk) {
            info.out_color_space = JCS_EXT_BGR;  // the raster's own byte order
        }
        // A single scan has no intermediate pictures to show, so buffered mode is left off for it.
        buffered = settings.progressive_display && jpeg_has_multiple_scans(&info);
        info.buffered_image = buffered ? TRUE : FALSE;
        // Gives the scaled size before libjpeg starts, so that begin can check it and allocate.
        jpeg_calc_output_dimensions(&info);
    });

    const auto width = static_cast<std::int32_t>(info.output_width);
    const auto height = static_cast<std::int32_t>(info.output_height);
    rows.begin(width, height, quantise);
    std::vector<JSAMPLE> cmyk_row(cmyk ? static_cast<std::size_t>(width) * 4 : 0);
    std::vector<ColourEntry> palette(256);
    const bool inverted_cmyk = info.saw_Adobe_marker != FALSE;
    const int components = quantise ? 1 : cmyk ? 4 : 3;

    // Everything below runs inside guarded frames: no destructors.
    auto check_output = [&] {
        // The receiver's rows were sized from the earlier figures; if libjpeg now produced wider
        // rows, it would write past their end.
        if (info.output_width != static_cast<JDIMENSION>(width) ||
            info.output_height != static_cast<JDIMENSION>(height) || info.output_components != components)
            ERREXIT(&info, JERR_CONVERSION_NOTIMPL);
    };
    auto take_palette = [&] {
        if (!quantise)
            return;
        const auto colours = static_cast<std::size_t>(std::clamp(info.actual_number_of_colors, 0, 256));
        for (std::size_t i = 0; i < colours; ++i) {
            const JSAMPLE red = info.colormap[0][i];
            // A gray colormap has a single component, so its value serves all three channels and
            // colormap[1] is not touched.
            const JSAMPLE green = info.out_color_components == 3 ? info.colormap[1][i] : red;
            const JSAMPLE blue = info.out_color_components == 3 ? info.colormap[2][i] : red;
            palette[i] = {blue, green, red, 0};
        }
        rows.set_palette(std::span<const ColourEntry>(palette.data(), colours));
    };
    auto read_rows = [&] {
        while (info.output_scanline < info.output_height) {
            const auto y = static_cast<std::int32_t>(info.output_scanline);
            std::uint8_t* out = rows.row(y);
            // CMYK takes four bytes a pixel and the receiver's row has room for three, so libjpeg
            // writes to a scratch row first.
            JSAMPROW row = cmyk ? cmyk_row.data() : out;
            if (jpeg_read_scanlines(&info, &row, 1) != 1)
                ERREXIT(&info, JERR_TOO_LITTLE_DATA);
            if (cmyk)
                cmyk_to_bgr(cmyk_row.data(), out, static_cast<std::size_t>(width), inverted_cmyk);
            rows.done(y, out);
        }
    };

    decompressor_.run([&] {
        jpeg_start_decompress(&info);
        check_output();
        // Without buffered mode, starting has already read all scans of a multi-scan file, so its
        // input is complete before the first row.
        if (!buffered && jpeg_input_complete(&info))
            rows.input_read();
        if (!buffered) {
            // The colormap exists only once decompression has started.
            take_palette();
            read_rows();
        } else {
            // One output pass per scan; the last one shows the whole image.
            for (;;) {
                // Asked before the pass starts: if the input was complete by then, this pass shows
                // all of it. Asked afterwards, the answer could be true because of data that
                // arrived too late for rows already handed out.
                const bool final_pass = jpeg_input_complete(&info) != FALSE;
                jpeg_start_output(&info, info.input_scan_number);
                // Taken again for each pass, since the quantiser may choose new colours for it.
                take_palette();
                read_rows();
                // Reads on to the next scan or the end of the file, which moves input_scan_number
                // forward for the next pass.
                jpeg_finish_output(&info);
                if (final_pass)
                    break;
            }
        }
        jpeg_finish_decompress(&info);
    });
}

}  // namespace fv
