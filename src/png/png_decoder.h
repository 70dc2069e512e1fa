// A PNG file's header, read once through libpng, and its rows on demand.
#pragma once

#include "codec/image_codec.h"
#include "metadata/photo_metadata.h"
#include "png/png_chunks.h"
#include "png/png_input.h"
#include "png/png_library.h"
#include "png/png_metadata.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <png.h>

namespace fv {

// The display gamma rows are corrected for.
inline constexpr double png_screen_gamma = 2.2;

// How decoded rows come: 8 bits a sample; palette and gray expanded to colour
// when asked (a transparency chunk always becomes alpha); alpha as alpha, 255
// opaque; colour in the file's order or the raster's.
struct PngRowForm {
    bool expand = true;
    bool blue_first = false;
};

class PngDecoder {
public:
    // Checks the signature and the chunks and reads everything before the
    // image data, the file's bytes staying alive and unchanged while the
    // decoder lives. Refuses a header whose picture the file cannot hold
    // before anything is allocated for it.
    explicit PngDecoder(std::span<const std::uint8_t> file);
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    // libpng refuses sides above TBitmap::max_side.
    std::uint32_t width() const noexcept { return width_; }
    std::uint32_t height() const noexcept { return height_; }
    int bit_depth() const noexcept { return bit_depth_; }
    int colour_type() const noexcept { return colour_type_; }
    int interlace_method() const noexcept { return interlace_method_; }
    int compression_method() const noexcept { return compression_method_; }
    int filter_method() const noexcept { return filter_method_; }
    // An alpha channel or a transparency chunk.
    bool has_alpha() const noexcept { return has_alpha_; }
    // The bKGD colour at 8 bits.
    const std::optional<Rgb>& background() const noexcept { return background_; }
    // The gAMA value; 0 without one.
    double file_gamma() const noexcept { return file_gamma_; }
    // The palette of a palette file, as long as the decoder lives.
    std::span<const png_color> palette() const noexcept;
    // Texts, metadata and time as far as read: before the image data, after
    // finish() also what follows it.
    std::vector<PngText> texts() const;
    const PhotoMetadata& metadata() const noexcept { return metadata_; }
    double modification_time() const noexcept { return modification_time_; }
    // An eXIf chunk follows the image data, so what the metadata says of the
    // orientation may change with finish().
    bool exif_follows_image_data() const noexcept { return scan_.exif_after_image_data; }

    // Sets up the rows; once, before reading them.
    void start(const PngRowForm& form);
    std::size_t row_bytes() const noexcept { return row_bytes_; }
    int channels() const noexcept { return channels_; }
    // Adam7 passes; 0 when the file is not interlaced.
    int passes() const noexcept { return passes_; }

    // The rows of a file that is not interlaced, each straight from libpng
    // into rows.next_row(). A file cut off in its image data delivers white
    // rows (every byte 255) for those it lacks.
    void read_rows(RowSink& rows);
    // Every row into rows (row_bytes() each), for a file interlaced or not;
    // what a cut file lacks is white.
    void read_image(std::span<std::uint8_t* const> rows);
    // Reads what follows the image data. A file cut off there is no failure.
    void finish();
    // Once the rows are read: the file was cut off in its image data, and
    // the rows it lacks are white.
    bool cut() const noexcept { return cut_; }

private:
    static ChunkScan shown_part(std::span<const std::uint8_t> file);
    void check_backed() const;
    // After a failure while reading rows: a file cut off in its image data
    // is no failure, anything else is raised.
    void cut_or_raise();
    [[noreturn]] void raise() const { throw failure_.error(); }

    const ChunkScan scan_;
    png_library::Failure failure_;
    PngInput input_;
    png_library::Structs<png_library::Direction::read> structs_;

    png_uint_32 width_ = 0;
    png_uint_32 height_ = 0;
    int bit_depth_ = 0;
    int colour_type_ = 0;
    int interlace_method_ = 0;
    int compression_method_ = 0;
    int filter_method_ = 0;
    bool has_alpha_ = false;
    std::optional<Rgb> background_;
    double file_gamma_ = 0;
    PhotoMetadata metadata_;
    double modification_time_ = 0;

    std::size_t row_bytes_ = 0;
    int channels_ = 0;
    int passes_ = 0;
    // Rows complete so far; kept here, outside the frames a failure jumps from.
    std::uint32_t rows_done_ = 0;
    bool cut_ = false;
};

}  // namespace fv
