// TJPEGImage: a JPEG file's compressed bytes, decoded into a raster and
// encoded from one on demand through libjpeg.
#pragma once

#include "jpeg/jpeg_errors.h"
#include "jpeg/jpeg_settings.h"
#include "metadata/photo_metadata.h"
#include "pixels/bitmap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fv {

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
    void decode();

    JpegSettings settings_;
    std::shared_ptr<const TJPEGData> data_;
    std::optional<TBitmap> bitmap_;
    PhotoMetadata metadata_;
};

}  // namespace fv
