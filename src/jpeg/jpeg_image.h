// TJPEGImage: a JPEG file's compressed bytes, decoded into a raster and
// encoded from one on demand through libjpeg.
#pragma once

#include "engine/bitmap.h"
#include "engine/size_rules.h"
#include "engine/photo_metadata.h"
#include "platform/errors.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fv {

inline constexpr const char* jpeg_error_format = "JPEG error #%d";
inline constexpr const char* jpeg_size_change_text = "Cannot change the size of a JPEG image";

// A fatal libjpeg error, carrying libjpeg's message code.
class EJPEG : public Error {
public:
    explicit EJPEG(int code);
    int code() const noexcept { return code_; }

private:
    int code_;
};

enum class JpegPerformance : std::uint8_t { best_quality, best_speed };
enum class JpegPixelFormat : std::uint8_t { bits24, bits8 };
// Decoding scale: 1/1, 1/2, 1/4 or 1/8 of the full size.
enum class JpegScale : std::uint8_t { full_size = 0, half = 1, quarter = 2, eighth = 3 };

struct JpegSettings {
    int compression_quality = 90;
    bool grayscale = false;
    JpegPerformance performance = JpegPerformance::best_quality;
    // bits8 decodes with libjpeg's quantiser to 236 colours and a palette.
    JpegPixelFormat pixel_format = JpegPixelFormat::bits24;
    // Decodes multi-scan files in libjpeg's buffered-image mode.
    bool progressive_display = false;
    // Encodes with libjpeg's simple progression; every load sets it.
    bool progressive_encoding = false;
    JpegScale scale = JpegScale::full_size;
    bool smoothing = true;
};

// The creation values for a display of this colour depth: a palette display
// (8 bits per pixel or fewer) decodes to 8 bits.
JpegSettings default_jpeg_settings(int display_bits_per_pixel);

// The compressed bytes with what their header says. Images assigned to one
// another share one holder; a load or a taken raster makes a new one.
struct TJPEGData {
    std::vector<std::uint8_t> bytes;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool grayscale = false;
};

class TJPEGImage {
public:
    explicit TJPEGImage(const JpegSettings& settings = {});

    JpegSettings& settings() noexcept { return settings_; }
    const JpegSettings& settings() const noexcept { return settings_; }

    // From the compressed data when there is any, else from the decoded raster.
    std::int32_t width() const noexcept;
    std::int32_t height() const noexcept;
    bool empty() const noexcept { return width() == 0 || height() == 0; }
    // The loaded file's colour space is gray.
    bool grayscale_data() const noexcept { return data_->grayscale; }

    // The size always comes from the data or the raster: these always fail.
    [[noreturn]] void set_width(std::int32_t width);
    [[noreturn]] void set_height(std::int32_t height);

    // Reads every byte of the file ("Cannot open file %s"), then parses the
    // header unless the file is empty. A file that is not a JPEG fails here.
    void load_from_file(const std::string& path);
    void load_from_bytes(std::vector<std::uint8_t> bytes);

    // Decodes the data unless that was done already, then gives raster the
    // picture: size, pixel format, palette and pixels.
    void assign_to(TBitmap& raster);

    // Sizes target with size_for from the picture's size and stretches the
    // picture onto it. Decoded straight from the data, its rows go to the
    // stretch as libjpeg makes them, so the full-size picture is never held;
    // the target is the same as when the decoded picture is stretched.
    void stretch_onto(const TargetSizer& size_for, TBitmap& target);

    // Drops the compressed data and keeps a copy of raster for the next save.
    // What the loaded file carries beside its pixels (EXIF, XMP, ICC profile,
    // comments), and what the next encode writes after the file's header. A
    // taken raster starts without any.
    const PhotoMetadata& metadata() const noexcept { return metadata_; }
    void set_metadata(PhotoMetadata metadata) { metadata_ = std::move(metadata); }

    // Drops the compressed data and the metadata and keeps a copy of raster
    // for the next save.
    void assign(const TBitmap& raster);

    // Encodes when there is no compressed data, then puts the whole file at
    // path ("Cannot create file %s", "Stream write error"); a failure leaves
    // whatever was at path before.
    void save_to_file(const std::string& path);
    // The compressed bytes, encoded first when there are none; valid until
    // the image changes.
    std::span<const std::uint8_t> save_to_bytes();

private:
    void parse_header();
    void decode();
    void encode();

    JpegSettings settings_;
    std::shared_ptr<const TJPEGData> data_;
    std::optional<TBitmap> bitmap_;
    PhotoMetadata metadata_;
};

}  // namespace fv
