#include "jpeg/jpeg_image.h"

#include "engine/halftone_stretch.h"
#include "jpeg/jpeg_markers.h"
#include "platform/file_io.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>

#include <jpeglib.h>
#include <jerror.h>

static_assert(BITS_IN_JSAMPLE == 8, "rows are copied as bytes");

namespace fv {

namespace {

// libjpeg reads and writes through blocks of this size.
constexpr std::size_t block_size = 4096;
constexpr int quantised_colours = 236;

std::string jpeg_error_text(int code)
{
    std::string text = jpeg_error_format;
    text.replace(text.find("%d"), 2, std::to_string(code));
    return text;
}

// ---- Error manager ------------------------------------------------------
//
// A fatal libjpeg error jumps back to the guarded call that entered the
// library; the exception is raised only there, once the library object is
// gone, so no C++ exception ever crosses libjpeg's C frames.

struct ErrorManager {
    jpeg_error_mgr pub;  // first, so libjpeg's pointer converts back
    std::jmp_buf jump;
};

[[noreturn]] void error_exit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings and trace messages are of no use to anyone here.
void emit_message(j_common_ptr, int) {}
void output_message(j_common_ptr) {}
void format_message(j_common_ptr, char* buffer) { buffer[0] = '\0'; }

void reset_error_mgr(j_common_ptr info)
{
    info->err->msg_code = 0;
    info->err->num_warnings = 0;
}

void init_error_manager(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = error_exit;
    err.pub.emit_message = emit_message;
    err.pub.output_message = output_message;
    err.pub.format_message = format_message;
    err.pub.reset_error_mgr = reset_error_mgr;
}

// Runs step, which calls into libjpeg. Nothing in this frame or in step's may
// have a destructor: a fatal error longjmps straight back here.
template <class Step>
bool guarded(ErrorManager& err, Step& step)
{
    if (setjmp(err.jump) != 0)
        return false;
    step();
    return true;
}

// Owns one libjpeg object and destroys it on every way out.
template <class Info>
class JpegObject {
public:
    JpegObject()
    {
        init_error_manager(err_);
        info_.err = &err_.pub;
    }
    ~JpegObject() { jpeg_destroy(common()); }
    JpegObject(const JpegObject&) = delete;
    JpegObject& operator=(const JpegObject&) = delete;

    Info& info() noexcept { return info_; }

    // Runs step under the error manager; a fatal error destroys the object
    // and then raises EJPEG with libjpeg's message code.
    template <class Step>
    void run(Step&& step)
    {
        if (!guarded(err_, step)) {
            const int code = err_.pub.msg_code;
            jpeg_destroy(common());
            throw EJPEG(code);
        }
    }

private:
    j_common_ptr common() noexcept { return reinterpret_cast<j_common_ptr>(&info_); }

    // Zeroed, so destroying it is safe even when creation failed.
    Info info_{};
    ErrorManager err_{};
};

// ---- Memory source ------------------------------------------------------

struct MemorySource {
    jpeg_source_mgr pub;  // first, so libjpeg's pointer converts back
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;  // bytes handed to libjpeg so far
};

const JOCTET fake_eoi[2] = {0xFF, JPEG_EOI};

void init_source(j_decompress_ptr) {}

boolean fill_input_buffer(j_decompress_ptr info)
{
    auto* src = reinterpret_cast<MemorySource*>(info->src);
    if (src->position < src->size) {
        const std::size_t count = std::min(block_size, src->size - src->position);
        src->pub.next_input_byte = src->data + src->position;
        src->pub.bytes_in_buffer = count;
        src->position += count;
        return TRUE;
    }
    if (src->position == 0)
        ERREXIT(info, JERR_INPUT_EMPTY);
    // A truncated file still decodes: libjpeg fills in what is missing.
    WARNMS(info, JWRN_JPEG_EOF);
    src->pub.next_input_byte = fake_eoi;
    src->pub.bytes_in_buffer = sizeof fake_eoi;
    return TRUE;
}

void skip_input_data(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    auto* src = reinterpret_cast<MemorySource*>(info->src);
    auto remaining = static_cast<std::size_t>(count);
    while (remaining > src->pub.bytes_in_buffer) {
        remaining -= src->pub.bytes_in_buffer;
        fill_input_buffer(info);
    }
    src->pub.next_input_byte += remaining;
    src->pub.bytes_in_buffer -= remaining;
}

void term_source(j_decompress_ptr) {}

// How much of a cut-off file libjpeg should see: the file up to the start of
// a marker segment that the cut split. libjpeg fills in missing entropy-coded
// data, but a table or scan header that ends in the middle would fail the
// whole decode; without it the picture ends at the last complete scan.
std::size_t whole_segments_length(std::span<const std::uint8_t> file)
{
    const std::size_t size = file.size();
    const std::uint8_t* data = file.data();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return size;
    if (data[size - 2] == 0xFF && data[size - 1] == JPEG_EOI)
        return size;  // whole, the common case
    std::size_t at = 2;
    for (;;) {
        const auto* found = static_cast<const std::uint8_t*>(std::memchr(data + at, 0xFF, size - at));
        if (found == nullptr)
            return size;
        at = static_cast<std::size_t>(found - data);
        if (at + 1 >= size)
            return at;
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == JPEG_EOI)
            return size;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length follows
            at += 2;
            continue;
        }
        if (at + 4 > size)
            return at;
        const std::size_t segment = 2 + (std::size_t{data[at + 2]} << 8 | data[at + 3]);
        if (segment > size - at)
            return at;
        at += segment;
        if (marker != 0xDA)
            continue;
        // Entropy-coded data runs to the next marker; stuffed zeros and
        // restart markers belong to it.
        for (;;) {
            const auto* next = static_cast<const std::uint8_t*>(std::memchr(data + at, 0xFF, size - at));
            if (next == nullptr)
                return size;
            at = static_cast<std::size_t>(next - data);
            if (at + 1 >= size)
                return size;
            const std::uint8_t following = data[at + 1];
            if (following != 0 && !(following >= 0xD0 && following <= 0xD7))
                break;
            at += 2;
        }
    }
}

class Decompressor : public JpegObject<jpeg_decompress_struct> {
public:
    explicit Decompressor(std::span<const std::uint8_t> bytes)
    {
        source_.pub.init_source = init_source;
        source_.pub.fill_input_buffer = fill_input_buffer;
        source_.pub.skip_input_data = skip_input_data;
        source_.pub.resync_to_restart = jpeg_resync_to_restart;
        source_.pub.term_source = term_source;
        source_.data = bytes.data();
        source_.size = whole_segments_length(bytes);
        run([this] {
            jpeg_create_decompress(&info());
            info().src = &source_.pub;
        });
    }

private:
    MemorySource source_{};
};

// ---- Memory destination -------------------------------------------------

struct MemoryDestination {
    jpeg_destination_mgr pub;  // first, so libjpeg's pointer converts back
    std::vector<std::uint8_t>* out;
    std::array<JOCTET, block_size> block;
};

// False when memory ran out; the caller reports that through libjpeg.
bool append_block(MemoryDestination& dest, std::size_t count) noexcept
{
    try {
        dest.out->insert(dest.out->end(), dest.block.begin(), dest.block.begin() + static_cast<std::ptrdiff_t>(count));
        return true;
    } catch (...) {
        return false;
    }
}

void init_destination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<MemoryDestination*>(info->dest);
    dest->pub.next_output_byte = dest->block.data();
    dest->pub.free_in_buffer = dest->block.size();
}

boolean empty_output_buffer(j_compress_ptr info)
{
    // libjpeg calls this with the whole block full, whatever free_in_buffer says.
    auto* dest = reinterpret_cast<MemoryDestination*>(info->dest);
    if (!append_block(*dest, dest->block.size()))
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    init_destination(info);
    return TRUE;
}

void term_destination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<MemoryDestination*>(info->dest);
    if (!append_block(*dest, dest->block.size() - dest->pub.free_in_buffer))
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
}

class Compressor : public JpegObject<jpeg_compress_struct> {
public:
    explicit Compressor(std::vector<std::uint8_t>& out)
    {
        destination_.pub.init_destination = init_destination;
        destination_.pub.empty_output_buffer = empty_output_buffer;
        destination_.pub.term_destination = term_destination;
        destination_.out = &out;
        run([this] {
            jpeg_create_compress(&info());
            info().dest = &destination_.pub;
        });
    }

private:
    MemoryDestination destination_{};
};

// ---- Pixel helpers ------------------------------------------------------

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

EJPEG::EJPEG(int code) : Error(jpeg_error_text(code)), code_(code) {}

JpegSettings default_jpeg_settings(int display_bits_per_pixel)
{
    JpegSettings settings;
    if (display_bits_per_pixel <= 8)
        settings.pixel_format = JpegPixelFormat::bits8;
    return settings;
}

TJPEGImage::TJPEGImage(const JpegSettings& settings)
    : settings_(settings), data_(std::make_shared<TJPEGData>())
{
}

std::int32_t TJPEGImage::width() const noexcept
{
    return data_->bytes.empty() && bitmap_ ? bitmap_->width() : data_->width;
}

std::int32_t TJPEGImage::height() const noexcept
{
    return data_->bytes.empty() && bitmap_ ? bitmap_->height() : data_->height;
}

void TJPEGImage::set_width(std::int32_t) { throw Error(jpeg_size_change_text); }

void TJPEGImage::set_height(std::int32_t) { throw Error(jpeg_size_change_text); }

void TJPEGImage::load_from_file(const std::string& path) { load_from_bytes(read_whole_file(path)); }

void TJPEGImage::load_from_bytes(std::vector<std::uint8_t> bytes)
{
    auto data = std::make_shared<TJPEGData>();
    data->bytes = std::move(bytes);
    data_ = data;
    bitmap_.reset();
    metadata_ = {};
    if (data->bytes.empty())
        return;

    Decompressor decompressor(data->bytes);
    jpeg_decompress_struct& info = decompressor.info();
    bool progressive = false;
    decompressor.run([&] {
        for (const int code : {jpeg_marker_app1, jpeg_marker_app2, jpeg_marker_com})
            jpeg_save_markers(&info, code, 0xFFFF);
        jpeg_read_header(&info, TRUE);
        progressive = jpeg_has_multiple_scans(&info) != FALSE;
    });
    // libjpeg refuses sides above 65500, so they fit.
    data->width = static_cast<std::int32_t>(info.image_width);
    data->height = static_cast<std::int32_t>(info.image_height);
    data->grayscale = info.jpeg_color_space == JCS_GRAYSCALE;
    settings_.progressive_encoding = progressive;
    metadata_ = saved_metadata(info);
}

void TJPEGImage::assign_to(TBitmap& raster)
{
    if (!bitmap_)
        decode();
    raster = *bitmap_;
}

void TJPEGImage::assign(const TBitmap& raster)
{
    data_ = std::make_shared<TJPEGData>();
    bitmap_ = raster;
    metadata_ = {};
}

void TJPEGImage::save_to_file(const std::string& path) { write_file_atomically(path, save_to_bytes()); }

std::span<const std::uint8_t> TJPEGImage::save_to_bytes()
{
    if (data_->bytes.empty())
        encode();
    return data_->bytes;
}

namespace {

// Decodes bytes and hands every row, top first, to rows:
//   begin(width, height, indexed)  before libjpeg allocates its buffers; may throw
//   set_palette(colours)           the colours of indexed rows, when there are any
//   row(y), done(y, row)           where row y goes, and that it is there
// Everything but begin runs inside libjpeg's guarded frames, so it must
// neither throw nor leave anything with a destructor behind. With
// progressive display, every scan of a multi-scan file is one more pass over
// all rows.
template <class Rows>
void decode_jpeg(std::span<const std::uint8_t> bytes, const JpegSettings& settings, Rows& rows)
{
    Decompressor decompressor(bytes);
    jpeg_decompress_struct& info = decompressor.info();
    bool cmyk = false;
    bool quantise = false;
    bool buffered = false;

    decompressor.run([&] {
        jpeg_read_header(&info, TRUE);
        info.scale_num = 1;
        info.scale_denom = 1u << static_cast<unsigned>(settings.scale);
        info.do_block_smoothing = settings.smoothing ? TRUE : FALSE;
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
        buffered = settings.progressive_display && jpeg_has_multiple_scans(&info);
        info.buffered_image = buffered ? TRUE : FALSE;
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
            JSAMPROW row = cmyk ? cmyk_row.data() : out;
            if (jpeg_read_scanlines(&info, &row, 1) != 1)
                ERREXIT(&info, JERR_TOO_LITTLE_DATA);
            if (cmyk)
                cmyk_to_bgr(cmyk_row.data(), out, static_cast<std::size_t>(width), inverted_cmyk);
            rows.done(y, out);
        }
    };

    decompressor.run([&] {
        jpeg_start_decompress(&info);
        check_output();
        if (!buffered) {
            take_palette();
            read_rows();
        } else {
            // One output pass per scan; the last one shows the whole image.
            for (;;) {
                const bool final_pass = jpeg_input_complete(&info) != FALSE;
                jpeg_start_output(&info, info.input_scan_number);
                take_palette();
                read_rows();
                jpeg_finish_output(&info);
                if (final_pass)
                    break;
            }
        }
        jpeg_finish_decompress(&info);
    });
}

// The whole picture in a raster, 24 bits or 8 with its palette.
class RasterRows {
public:
    void begin(std::int32_t width, std::int32_t height, bool indexed)
    {
        // The raster checks the size it is asked for before allocating, and
        // this happens before libjpeg allocates its own buffers.
        bitmap_.allocate(indexed ? PixelFormat::bits8 : PixelFormat::bits24, width, height);
        palette_.reserve(256);
    }
    void set_palette(std::span<const ColourEntry> colours) noexcept
    {
        palette_.assign(colours.begin(), colours.end());  // within the reserved room
    }
    std::uint8_t* row(std::int32_t y) noexcept { return bitmap_.row(y); }
    void done(std::int32_t, const std::uint8_t*) noexcept {}

    TBitmap take()
    {
        if (bitmap_.pixel_format() == PixelFormat::bits8)
            bitmap_.set_colour_table(std::move(palette_));
        return std::move(bitmap_);
    }

private:
    TBitmap bitmap_;
    std::vector<ColourEntry> palette_;
};

// Rows straight into the stretch onto target, which gets the size size_for
// gives; indexed rows take their colours on the way.
class StretchRows {
public:
    StretchRows(const TargetSizer& size_for, TBitmap& target) : size_for_(size_for), target_(target) {}

    void begin(std::int32_t width, std::int32_t height, bool indexed)
    {
        const TargetSize size = size_for_(width, height);
        target_.allocate(PixelFormat::bits24, size.width, size.height);
        if (indexed)
            indices_.resize(static_cast<std::size_t>(width));
        stretch_.emplace(width, height, target_);
    }
    void set_palette(std::span<const ColourEntry> colours) noexcept
    {
        std::copy(colours.begin(), colours.end(), palette_.begin());
    }
    std::uint8_t* row(std::int32_t) noexcept { return indices_.empty() ? stretch_->next_row() : indices_.data(); }
    void done(std::int32_t, const std::uint8_t* row) noexcept
    {
        if (!indices_.empty()) {
            std::uint8_t* bgr = stretch_->next_row();
            for (const std::uint8_t index : indices_) {
                const ColourEntry& colour = palette_[index];
                *bgr++ = colour.blue;
                *bgr++ = colour.green;
                *bgr++ = colour.red;
            }
            row = bgr - 3 * indices_.size();
        }
        stretch_->add_row(row);
    }

private:
    const TargetSizer& size_for_;
    TBitmap& target_;
    std::optional<RowStretch> stretch_;
    std::vector<std::uint8_t> indices_;
    std::array<ColourEntry, 256> palette_{};
};

}  // namespace

void TJPEGImage::decode()
{
    RasterRows rows;
    decode_jpeg(data_->bytes, settings_, rows);
    // Only a complete decode is kept, so a failed one fails again next time.
    bitmap_ = rows.take();
}

void TJPEGImage::stretch_onto(const TargetSizer& size_for, TBitmap& target)
{
    // A decoded picture, or one whose rows come in several passes, is
    // stretched whole.
    if (bitmap_ || data_->bytes.empty() || settings_.progressive_display) {
        TBitmap whole;
        assign_to(whole);
        stretch_to_size(whole, size_for, target);
        return;
    }
    StretchRows rows(size_for, target);
    decode_jpeg(data_->bytes, settings_, rows);
}

void TJPEGImage::encode()
{
    auto data = std::make_shared<TJPEGData>();
    if (bitmap_ && !bitmap_->empty()) {
        // A copy shares the pixels; only a raster of another format is converted.
        TBitmap colour = *bitmap_;
        colour.set_pixel_format(PixelFormat::bits24);
        const TBitmap* source = &colour;
        Compressor compressor(data->bytes);
        jpeg_compress_struct& info = compressor.info();
        const JpegSettings& settings = settings_;
        const std::vector<JpegMarker> markers = markers_for_metadata(metadata_);
        compressor.run([&] {
            info.image_width = static_cast<JDIMENSION>(source->width());
            info.image_height = static_cast<JDIMENSION>(source->height());
            info.input_components = 3;
            info.in_color_space = JCS_EXT_BGR;  // the raster's own byte order
            jpeg_set_defaults(&info);
            jpeg_set_quality(&info, settings.compression_quality, TRUE);
            if (settings.grayscale)
                jpeg_set_colorspace(&info, JCS_GRAYSCALE);
            if (settings.progressive_encoding)
                jpeg_simple_progression(&info);
            jpeg_start_compress(&info, TRUE);
            for (const JpegMarker& marker : markers)
                jpeg_write_marker(&info, marker.code, marker.data.data(), static_cast<unsigned>(marker.data.size()));
            while (info.next_scanline < info.image_height) {
                // libjpeg only reads the row it is given.
                auto row = const_cast<JSAMPROW>(source->row(static_cast<std::int32_t>(info.next_scanline)));
                jpeg_write_scanlines(&info, &row, 1);
            }
            jpeg_finish_compress(&info);
        });
        data->width = source->width();
        data->height = source->height();
        data->grayscale = settings.grayscale;
    }
    data_ = std::move(data);
}

}  // namespace fv
