// PNG images over libpng: one decoded or to-be-encoded picture with its header
// fields, texts and palette.
#pragma once

#include "codec/image_codec.h"
#include "metadata/photo_metadata.h"
#include "pixels/bitmap.h"
#include "platform/byte_sink.h"
#include "png/png_errors.h"
#include "png/png_rows.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fv {

using PngColour = Rgb;

class TPngImage {
public:
    // libpng's PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP.
    static constexpr int default_filter_set = 0x38;

    TPngImage() = default;
    TPngImage(const TPngImage&) = delete;
    TPngImage& operator=(const TPngImage&) = delete;

    // Reading. A failure leaves the fields in an unspecified but safe state.
    void LoadPngFile(const std::string& path);
    void LoadPngStream(std::span<const std::uint8_t> file);
    // Lays the decoded pixels with their top-left corner at (x, y) into
    // raster, growing it (white) where needed. Pixels with alpha are laid
    // over the file's background colour, or white when it names none.
    void CopyToRaster(TBitmap& raster, std::int32_t x, std::int32_t y) const;

    // Writing. TakeFromRaster accepts 8- and 24-bit rasters with pixels, and
    // 32-bit ones whose transparent flag says their fourth byte is alpha.
    void TakeFromRaster(const TBitmap& raster);
    // Puts the whole file at path, or leaves what was there.
    void SavePngFile(const std::string& path);
    void SavePngStream(ByteSink& sink);
    std::vector<std::uint8_t> SavePngBytes();

    int bit_depth() const noexcept { return bit_depth_; }
    int channels() const noexcept { return channels_; }
    int colour_type() const noexcept { return colour_type_; }
    std::uint32_t height() const noexcept { return height_; }
    std::uint32_t width() const noexcept { return width_; }
    int interlace_method() const noexcept { return interlace_method_; }
    int pass_count() const noexcept { return pass_count_; }
    std::size_t row_bytes() const noexcept { return row_bytes_; }

    // Red in the low byte, then green, then blue.
    std::uint32_t background_colour() const noexcept { return background_colour_; }
    bool has_background() const noexcept { return has_background_; }
    double file_gamma() const noexcept { return file_gamma_; }
    double screen_gamma() const noexcept { return screen_gamma_; }

    int compression_level() const noexcept { return compression_level_; }
    void set_compression_level(int level) noexcept { compression_level_ = level; }
    int filter_set() const noexcept { return filter_set_; }
    void set_filter_set(int filters) noexcept { filter_set_ = filters; }

    bool expand() const noexcept { return expand_; }
    void set_expand(bool on) noexcept { expand_ = on; }

    std::span<const PngColour> palette() const noexcept { return {palette_.data(), palette_count_}; }

    // Texts read from the chunks before the image data; written when set.
    const std::string& author() const noexcept { return author_; }
    const std::string& description() const noexcept { return description_; }
    const std::string& software() const noexcept { return software_; }
    const std::string& title() const noexcept { return title_; }
    void set_author(std::string text) { author_ = std::move(text); }
    void set_description(std::string text) { description_ = std::move(text); }
    void set_software(std::string text) { software_ = std::move(text); }
    void set_title(std::string text) { title_ = std::move(text); }
    // One "key=text" entry per text chunk, in file order.
    const std::vector<std::string>& text_list() const noexcept { return text_list_; }

    // The colour profile or sRGB intent, EXIF, XMP and texts of the file
    // read (texts after the image data included); what the next save writes.
    // A taken raster starts without any.
    const PhotoMetadata& metadata() const noexcept { return metadata_; }
    void set_metadata(PhotoMetadata metadata) { metadata_ = std::move(metadata); }

    // Days since 30 December 1899, the time of day as fraction; 0 when the
    // file has no usable tIME chunk.
    double modification_time() const noexcept { return modification_time_; }

    // Row y of the pixel buffer: row_bytes() bytes in PNG sample order,
    // alpha 255 opaque.
    const std::uint8_t* row(std::uint32_t y) const noexcept { return pixels_.row(y); }

private:
    int bit_depth_ = 0;
    int channels_ = 0;
    int colour_type_ = 2;
    std::uint32_t height_ = 0;
    std::uint32_t width_ = 0;
    int interlace_method_ = 0;
    int compression_method_ = 0;
    int filter_method_ = 0;
    int filter_set_ = default_filter_set;
    std::uint32_t background_colour_ = 0;
    bool has_background_ = false;
    std::size_t row_bytes_ = 0;
    double file_gamma_ = 0;
    double screen_gamma_ = 0;
    int pass_count_ = 0;
    int compression_level_ = 3;
    PngPixels pixels_;
    std::string author_, description_, software_, title_;
    std::vector<std::string> text_list_;
    double modification_time_ = 0;
    bool expand_ = true;
    std::array<PngColour, 256> palette_{};
    std::size_t palette_count_ = 0;
    PhotoMetadata metadata_;
};

}  // namespace fv
