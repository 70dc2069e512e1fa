// A JPEG file's header, read once, and its rows on demand through libjpeg.
#pragma once

#include "jpeg/jpeg_library.h"
#include "jpeg/jpeg_settings.h"
#include "metadata/photo_metadata.h"
#include "pixels/bitmap.h"

#include <cstdint>
#include <span>

namespace fv {

// Where a decode puts its rows, top first. begin comes before libjpeg
// allocates its buffers and may throw; everything else runs inside libjpeg's
// guarded frames, so it must neither throw nor leave anything with a
// destructor behind. With progressive display, every scan of a multi-scan
// file is one more pass over all rows.
class JpegRows {
public:
    virtual ~JpegRows() = default;
    virtual void begin(std::int32_t width, std::int32_t height, bool indexed) = 0;
    // The colours of indexed rows, when there are any.
    virtual void set_palette(std::span<const ColourEntry> colours) noexcept = 0;
    // Where row y goes (width bytes when indexed, else width × 3: blue, green, red) …
    virtual std::uint8_t* row(std::int32_t y) noexcept = 0;
    // … and that it is there.
    virtual void done(std::int32_t y, const std::uint8_t* row) noexcept = 0;
    // Nothing more of the file will be read: a multi-scan file's scans are
    // all in before its first row. At most once, before that row.
    virtual void input_read() noexcept {}
};

class JpegDecoder {
public:
    // Reads the header of bytes, which stay alive and unchanged while the
    // decoder lives, and keeps the segments that carry metadata. Fails with
    // EJPEG when bytes hold no JPEG header (an empty file included).
    explicit JpegDecoder(std::span<const std::uint8_t> bytes);

    // libjpeg refuses sides above 65500, so they fit.
    std::int32_t width() const noexcept;
    std::int32_t height() const noexcept;
    bool grayscale() const noexcept;
    // The file has several scans.
    bool progressive() const noexcept { return progressive_; }
    const PhotoMetadata& metadata() const noexcept { return metadata_; }

    // What libjpeg holds for the whole picture beside its rows when decoding
    // with settings: a multi-scan file's coefficients, a two-pass quantiser's
    // picture.
    std::int64_t whole_picture_bytes(const JpegSettings& settings) const noexcept;

    // Decodes every row into rows. Once per decoder.
    void decode(const JpegSettings& settings, JpegRows& rows);
    // After decode: the file was cut short, and what it lacks was filled in.
    bool cut_short() const noexcept { return decompressor_.ran_out(); }

private:
    jpeg_library::Decompressor decompressor_;
    bool progressive_ = false;
    PhotoMetadata metadata_;
};

}  // namespace fv
