/*
 * Reads a PNG held in memory through libpng in fixed stages. Construction scans the chunks, reads
 * up to the image data and refuses a size the file cannot back; start() then settles the row
 * format, read_rows() or read_image() fetches the pixels, and finish() takes in the trailing
 * chunks. Each stage's reading runs as a lambda under png_library::guarded, and its results go to
 * members because a failure jumps out of the lambda. When the input merely ran out, missing rows
 * turn white and cut_ tells finish() to stop; other failures are thrown.
 */
#include "png/png_decoder.h"

#include "png/png_rows.h"

#include <algorithm>
#include <limits>

namespace fv {

namespace {

// What libpng assumes for a file without gAMA; with 2.2 the product is 1.
constexpr double default_file_gamma = 0.45455;
// Deflate turns one byte into at most 1032 (a 258-byte match in two bits).
constexpr std::size_t max_deflate_ratio = 1032;
// The signature bytes checked before libpng is shown the file; libpng checks the rest.
constexpr std::size_t signature_checked = 4;

// Counts samples as stored in the file, before any expansion: a palette pixel is one index, so it
// falls under the default like gray.
int samples_per_pixel(int colour_type)
{
    switch (colour_type) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// The bKGD colour at 8 bits; gray levels below 8 bits scaled to the full range.
std::optional<Rgb> background_of(png_structp png, png_infop info, int bit_depth, int colour_type)
{
    png_color_16p background = nullptr;
    if (png_get_bKGD(png, info, &background) == 0 || background == nullptr)
        return std::nullopt;
    if (bit_depth == 16)
        return Rgb{static_cast<std::uint8_t>(background->red >> 8), static_cast<std::uint8_t>(background->green >> 8),
                   static_cast<std::uint8_t>(background->blue >> 8)};
    // For a palette file libpng has already looked up the background index, so red, green and blue
    // hold the colour even at 1, 2 or 4 bits.
    if (colour_type != PNG_COLOR_TYPE_GRAY || bit_depth == 8)
        return Rgb{static_cast<std::uint8_t>(background->red), static_cast<std::uint8_t>(background->green),
                   static_cast<std::uint8_t>(background->blue)};
    const unsigned gray = background->gray;
    // The factors map the highest level to 255: 3 * 85 at 2 bits and 15 * 17 at 4 bits. A file may
    // store a level beyond its depth, such as 20 at 4 bits, giving 340; the clamp below keeps that
    // from wrapping to 84.
    const unsigned level = bit_depth == 1 ? (gray != 0 ? 255u : 0u) : bit_depth == 2 ? gray * 85u : gray * 17u;
    const auto value = static_cast<std::uint8_t>(std::min(level, 255u));
    return Rgb{value, value, value};
}

}  // namespace

// Runs in the constructor's initialiser list, so a file that is too short or has the wrong
// signature is refused before the libpng structures exist.
ChunkScan PngDecoder::shown_part(std::span<const std::uint8_t> file)
{
    if (file.size() < signature_checked)
        throw Error(IoFailure::stream_read);
    if (png_sig_cmp(file.data(), 0, signature_checked) != 0)
        throw Error(PngFailure::not_valid);
    return scan_chunks(file);
}

// Members are initialised in the order the class declares them: input_ needs the length found by
// scan_, and structs_ needs failure_ to exist already. Reordering the declarations would break
// this.
PngDecoder::PngDecoder(std::span<const std::uint8_t> file)
    : scan_(shown_part(file)), input_(file.first(scan_.readable_length), signature_checked), structs_(failure_)
{
    png_structp png = structs_.png();
    png_infop info = structs_.info();
    auto step = [&] {
        input_.attach(png);
        // Must be the same count that input_ was built with, or libpng would look for the rest of
        // the signature at the wrong place.
        png_set_sig_bytes(png, static_cast<int>(signature_checked));
        png_set_user_limits(png, TBitmap::max_side, TBitmap::max_side);
        png_read_info(png, info);
        png_get_IHDR(png, info, &width_, &height_, &bit_depth_, &colour_type_, &interlace_method_,
                     &compression_method_, &filter_method_);
    };
    if (!png_library::guarded(png, step))
        raise();
    check_backed();
    has_alpha_ = (colour_type_ & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    background_ = background_of(png, info, bit_depth_, colour_type_);
    // Zero marks a missing gAMA; start() then puts the default in its place.
    if (png_get_gAMA(png, info, &file_gamma_) == 0)
        file_gamma_ = 0;
    metadata_ = read_metadata(png, info);
}

// The image must be backed by the file: deflate cannot make more than
// max_deflate_ratio bytes of one, so a header promising more is refused
// before anything is allocated for its rows.
void PngDecoder::check_backed() const
{
    const std::size_t bits_per_pixel =
        static_cast<std::size_t>(samples_per_pixel(colour_type_)) * static_cast<std::size_t>(bit_depth_);
    std::size_t pixels = 0;
    std::size_t bits = 0;
    std::size_t limit = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(width_), static_cast<std::size_t>(height_), &pixels) ||
        __builtin_mul_overflow(pixels, bits_per_pixel, &bits))
        throw Error(PngFailure::image_too_large);
    // A product too large for size_t means the file could back any size that got this far, so the
    // limit saturates instead of wrapping to a small number.
    if (__builtin_mul_overflow(scan_.readable_length, max_deflate_ratio, &limit))
        limit = std::numeric_limits<std::size_t>::max();
    // 1000 x 1000 RGB at 8 bits needs 3,000,000 bytes, so a readable part of 2907 bytes passes
    // (3,000,024) and one of 2906 does not (2,998,992). Filter bytes and row padding are left out,
    // which makes this a lower bound that refuses no picture the file could really hold.
    if (bits / 8 > limit)
        throw Error(PngFailure::data_too_short);
}

std::span<const png_color> PngDecoder::palette() const noexcept
{
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(structs_.png(), structs_.info(), &colours, &count) == 0 || colours == nullptr)
        return {};
    return {colours, static_cast<std::size_t>(std::clamp(count, 0, 256))};
}

std::vector<PngText> PngDecoder::texts() const { return read_texts(structs_.png(), structs_.info()); }

void PngDecoder::start(const PngRowForm& form)
{
    png_structp png = structs_.png();
    png_infop info = structs_.info();
    const bool gray = colour_type_ == PNG_COLOR_TYPE_GRAY || colour_type_ == PNG_COLOR_TYPE_GRAY_ALPHA;
    const bool transparency_chunk = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    auto step = [&] {
        if (colour_type_ == PNG_COLOR_TYPE_PALETTE && form.expand)
            png_set_palette_to_rgb(png);
        if (colour_type_ == PNG_COLOR_TYPE_GRAY && bit_depth_ < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        // In libpng this expands a palette too, so a palette file with transparency comes as four
        // channels even when form.expand is false.
        if (transparency_chunk)
            png_set_tRNS_to_alpha(png);
        if (form.expand && gray)
            png_set_gray_to_rgb(png);
        png_set_gamma(png, png_screen_gamma, file_gamma_ != 0 ? file_gamma_ : default_file_gamma);
        // Gives each small sample its own byte without scaling it, which keeps unexpanded palette
        // indices valid as indices.
        if (bit_depth_ < 8)
            png_set_packing(png);
        // Keeps the high byte of each sample, as background_of() does for the background.
        if (bit_depth_ == 16)
            png_set_strip_16(png);
        if (interlace_method_ == PNG_INTERLACE_ADAM7)
            passes_ = png_set_interlace_handling(png);
        if (form.blue_first)
            png_set_bgr(png);
        // The calls above merely register transformations; this one applies them to info. Asked
        // earlier, the row size would be the file's own: 5 bytes for a 4-bit palette row of 10
        // pixels, against 40 once expanded with alpha.
        png_read_update_info(png, info);
        row_bytes_ = png_get_rowbytes(png, info);
        channels_ = png_get_channels(png, info);
    };
    if (!png_library::guarded(png, step))
        raise();
}

void PngDecoder::read_rows(RowSink& rows)
{
    png_structp png = structs_.png();
    rows_done_ = 0;
    auto step = [&] {
        for (std::uint32_t y = 0; y < height_; ++y) {
            std::uint8_t* row = rows.next_row();
            png_read_row(png, row, nullptr);
            rows.add_row(row);
            // Counted after the row is handed over, so a failure while reading row 5 leaves 5 here
            // and the white rows begin with that same row. The sink is then asked for next_row()
            // twice with no add_row() between.
            rows_done_ = y + 1;
        }
    };
    if (png_library::guarded(png, step))
        return;
    cut_or_raise();
    for (std::uint32_t y = rows_done_; y < height_; ++y) {
        std::uint8_t* row = rows.next_row();
        fill_white(row, row_bytes_);
        rows.add_row(row);
    }
}

void PngDecoder::read_image(std::span<std::uint8_t* const> rows)
{
    // Adam7 passes fill in pixels of rows already read: a cut between them
    // must leave the missing ones white too.
    const bool interlaced = passes_ > 1;
    if (interlaced) {
        for (std::uint8_t* row : rows)
            fill_white(row, row_bytes_);
    }
    png_structp png = structs_.png();
    rows_done_ = 0;
    auto step = [&] {
        // passes_ is 0 for a file that is not interlaced, which still needs one pass.
        for (int pass = 0; pass < std::max(passes_, 1); ++pass) {
            for (std::uint32_t y = 0; y < height_; ++y) {
                // Passed as the row and not as the display row, the buffer receives just the
                // pixels of the current pass; the others keep earlier passes' values or the white
                // laid down beforehand.
                png_read_row(png, rows[y], nullptr);
                if (pass == 0)
                    rows_done_ = y + 1;
            }
        }
    };
    if (png_library::guarded(png, step))
        return;
    cut_or_raise();
    // An interlaced picture was whitened beforehand, and whitening rows now would erase pixels
    // already read, so the loop is skipped for it. Otherwise it starts at the row that failed,
    // overwriting whatever part of it arrived.
    for (std::uint32_t y = interlaced ? height_ : rows_done_; y < height_; ++y)
        fill_white(rows[y], row_bytes_);
}

// Returns only when the input ran out. Damaged data in a file that still had bytes to give is
// thrown as libpng's failure.
void PngDecoder::cut_or_raise()
{
    if (!input_.ran_out())
        raise();
    cut_ = true;
}

void PngDecoder::finish()
{
    // A file cut off in its image data has nothing more to read.
    if (cut_)
        return;
    png_structp png = structs_.png();
    png_infop info = structs_.info();
    auto step = [&] { png_read_end(png, info); };
    // Only trailing chunks are missing from a file cut off after its image data.
    if (!png_library::guarded(png, step) && !input_.ran_out())
        raise();
    // Replaces the constructor's metadata as a whole, since info now holds the chunks from both
    // sides of the image data. This also runs when the trailing chunks were cut short, keeping
    // those that were complete.
    metadata_ = read_metadata(png, info);
    modification_time_ = read_modification_time(png, info);
}

}  // namespace fv
