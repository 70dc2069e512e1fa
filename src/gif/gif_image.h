// A GIF image in memory: the header with the logical screen and global
// colour table, and the frames with their extensions, colour tables and
// pixels. It reads and writes GIF files and turns into and from rasters.
#pragma once

#include "gif/color_map.h"
#include "gif/gif_extensions.h"
#include "gif/gif_stream.h"
#include "pixels/bitmap.h"
#include "platform/byte_sink.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace fv {

class TGIFImage;

struct LogicalScreenDescriptor {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t packed = 0;
    std::uint8_t background_index = 0;
    std::uint8_t aspect_ratio = 0;
};

struct ImageDescriptor {
    std::uint8_t separator = 0x2C;
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t packed = 0;
};

class TGIFHeader {
public:
    explicit TGIFHeader(TGIFImage& image) : image_(image), color_map_(*this) {}

    TGIFImage& image() const noexcept { return image_; }
    LogicalScreenDescriptor& descriptor() noexcept { return descriptor_; }
    const LogicalScreenDescriptor& descriptor() const noexcept { return descriptor_; }
    TGIFGlobalColorMap& color_map() noexcept { return color_map_; }
    const TGIFGlobalColorMap& color_map() const noexcept { return color_map_; }

    int ItemVersion() const noexcept;
    int bits_per_pixel() const noexcept { return color_map_.bits_per_pixel(); }
    PackedColour background_colour() { return color_map_.ColorAt(descriptor_.background_index); }

    void LoadFromStream(GifReadStream& stream);
    void SaveToStream(ByteSink& sink, int version);

private:
    TGIFImage& image_;
    LogicalScreenDescriptor descriptor_;
    TGIFGlobalColorMap color_map_;
};

// One bit per pixel, set where the frame shows its transparent colour; rows
// of 2 × ((width + 15) / 16) bytes, the leftmost pixel in the top bit.
struct TransparencyMask {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::size_t row_bytes = 0;
    std::vector<std::uint8_t> bits;

    bool transparent(std::int32_t x, std::int32_t y) const
    {
        return (bits[static_cast<std::size_t>(y) * row_bytes + static_cast<std::size_t>(x >> 3)] >> (7 - (x & 7))) & 1;
    }
};

// What loading a frame does with its pixels.
enum class FramePixels : std::uint8_t {
    kept,     // decoded into the frame
    checked,  // decoded as for keeping, and dropped
    unread,   // left in the stream: the load ends before them
};

class TGIFSubImage {
public:
    explicit TGIFSubImage(TGIFImage& image);
    TGIFSubImage(const TGIFSubImage&) = delete;
    TGIFSubImage& operator=(const TGIFSubImage&) = delete;
    ~TGIFSubImage();

    TGIFImage& image() const noexcept { return image_; }
    const ImageDescriptor& descriptor() const noexcept { return descriptor_; }
    int left() const noexcept { return descriptor_.left; }
    int top() const noexcept { return descriptor_.top; }
    int width() const noexcept { return descriptor_.width; }
    int height() const noexcept { return descriptor_.height; }
    bool interlaced() const noexcept { return (descriptor_.packed & 0x40) != 0; }
    bool Empty() const noexcept { return pixels_.empty() || width() == 0 || height() == 0; }
    int ItemVersion() const noexcept;
    int bits_per_pixel() const noexcept { return color_map_.bits_per_pixel(); }

    TGIFLocalColorMap& color_map() noexcept { return color_map_; }
    const TGIFLocalColorMap& color_map() const noexcept { return color_map_; }
    TGIFColorMap& EffectiveColorMap();

    std::vector<std::unique_ptr<TGIFExtension>>& extensions() noexcept { return extensions_; }
    void AddExtension(std::unique_ptr<TGIFExtension> extension) { extensions_.push_back(std::move(extension)); }
    void DeleteExtension(std::size_t index);

    bool transparent() const noexcept { return transparent_; }
    TGIFGraphicControlExtension* graphic_control() const noexcept { return graphic_control_; }

    // Pixels: one colour index per byte, rows top first, no padding.
    std::span<std::uint8_t> pixels() noexcept { return pixels_; }
    std::span<const std::uint8_t> pixels() const noexcept { return pixels_; }
    void PlaceFrame(int left, int top, int width, int height);
    void set_left(int left) { PlaceFrame(left, top(), width(), height()); }
    void set_top(int top) { PlaceFrame(left(), top, width(), height()); }
    void set_width(int width) { PlaceFrame(left(), top(), width, height()); }
    void set_height(int height) { PlaceFrame(left(), top(), width(), height); }
    void EnsurePixelArray();
    // As loaded: its image data ended before its last pixel, and the rest
    // holds the fill (its transparent index, or 0).
    bool filled_in() const noexcept { return filled_in_; }
    std::uint8_t* RowPointer(int y);
    std::uint8_t PixelIndexAt(int x, int y);

    void Clear();

    // Palette: cached, or the cube palette in web-palette mode, or the local
    // map's, or the image's.
    PalettePtr Palette();
    void SetPalette(PalettePtr palette);

    // The frame as an 8-bit raster, built on demand and kept; none when empty.
    const TBitmap* FrameRaster();
    const TransparencyMask* mask() const noexcept { return mask_.get(); }

    void LoadFromStream(GifReadStream& stream, FramePixels pixels = FramePixels::kept);
    void SaveToStream(ByteSink& sink);
    // Takes the raster's pixels on the cube palette (see the conversion unit).
    void Assign(const TBitmap& raster);

private:
    friend class TGIFGraphicControlExtension;
    friend class TGIFImage;
    friend void decode_frame_pixels(TGIFSubImage& frame, GifReadStream& stream, FramePixels use);

    void drop_raster() noexcept;
    // Replaces the pixel array by one of width × height bytes of fill.
    void new_pixel_array(std::uint8_t fill);
    std::unique_ptr<TBitmap> build_plain_raster();
    std::unique_ptr<TBitmap> build_dithered_raster();
    bool start_mask(std::vector<std::uint8_t>& buffer, std::size_t& row_bytes);
    void finish_mask(std::vector<std::uint8_t>& buffer, std::size_t row_bytes);

    TGIFImage& image_;
    // Never written once built; the image's raster is this one when the
    // frame fills the screen.
    std::shared_ptr<const TBitmap> raster_;
    std::unique_ptr<TransparencyMask> mask_;
    bool mask_needed_ = true;
    PalettePtr palette_;
    std::vector<std::uint8_t> pixels_;
    TGIFLocalColorMap color_map_;
    ImageDescriptor descriptor_;
    bool transparent_ = false;
    bool filled_in_ = false;
    TGIFGraphicControlExtension* graphic_control_ = nullptr;
    // Last, so that extensions go before the fields they tell of their end.
    std::vector<std::unique_ptr<TGIFExtension>> extensions_;
};

// Warnings never change the flow; whoever wants them sets a callback.
using GifWarningEvent = std::function<void(const void* sender, int level, GifFailure warning)>;

// How much of a file a load takes in.
enum class GifLoad : std::uint8_t {
    every_frame,   // every frame with its pixels
    first_frame,   // every frame read and checked; only the first kept, with its pixels
    checked,       // every frame read and checked; only the first kept, without pixels
    first_layout,  // the screen and the first frame up to its pixels: every size, no pixel
};

// The sides of a raster.
struct RasterSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const RasterSize&, const RasterSize&) = default;
};

inline constexpr std::uint8_t reduce_to_cube = 6;
inline constexpr std::uint8_t reduce_to_own_palette = 7;  // of 2^reduction_bits colours
inline constexpr std::uint8_t dither_none = 0;
inline constexpr std::uint8_t dither_floyd_steinberg = 1;

// The settings an image is made with; the run's encoder asks for a palette
// of the picture's own.
struct GifSettings {
    std::uint16_t draw_options = 0x060F;
    std::uint8_t color_reduction = reduce_to_cube;
    std::uint32_t reduction_bits = 8;
    std::uint8_t dithering = dither_none;
    std::uint8_t compression = 0;      // LZW
    std::uint8_t thread_priority = 3;
    std::uint32_t animation_speed = 100;
    std::uint32_t background_colour = 0x1FFFFFFF;
};

inline constexpr std::uint16_t draw_web_palette = 1u << 9;
inline constexpr std::uint16_t draw_web_palette_only_on_palette_displays = 1u << 10;

class TGIFImage {
public:
    // palette_display: the display shows at most 256 colours (asked once at start-up).
    explicit TGIFImage(bool palette_display = false);
    TGIFImage(const TGIFImage&) = delete;
    TGIFImage& operator=(const TGIFImage&) = delete;
    ~TGIFImage();

    const GifSettings& settings() const noexcept { return settings_; }
    GifSettings& settings() noexcept { return settings_; }
    bool web_palette_mode() const noexcept;

    TGIFHeader& header() noexcept { return header_; }
    const TGIFHeader& header() const noexcept { return header_; }
    std::size_t frame_count() const noexcept { return frames_.size(); }
    TGIFSubImage& frame(std::size_t index) { return *frames_[index]; }
    const TGIFSubImage& frame(std::size_t index) const { return *frames_[index]; }
    std::size_t AddFrame(std::unique_ptr<TGIFSubImage> frame);
    void DeleteFrame(std::size_t index);

    bool Empty() const noexcept { return frames_.empty(); }
    int Width() const noexcept { return header_.descriptor().width; }
    int Height() const noexcept { return header_.descriptor().height; }
    void SetWidth(int width);
    void SetHeight(int height);
    // 0 without frames, else 1 (87a) or 2 (89a).
    int Version() const noexcept;
    // The packed byte of the logical screen descriptor, from the colour maps.
    void RecomputePackedFields() noexcept;

    void ResetImage();

    PalettePtr Palette();
    void SetPalette(PalettePtr palette);

    GifWarningEvent OnWarning;
    void DispatchWarning(const void* sender, int level, GifFailure warning) const
    {
        if (OnWarning)
            OnWarning(sender, level, warning);
    }

    // Replaces the image by the GIF at the stream's position, as much of it
    // as load says; on failure the stream is set back and what was complete
    // stays.
    void LoadFromStream(GifReadStream& stream, GifLoad load = GifLoad::every_frame);
    void LoadFromBytes(std::span<const std::uint8_t> bytes, GifLoad load = GifLoad::every_frame);
    void SaveToStream(ByteSink& sink);

    // The first frame as a raster of the logical screen's size, built on
    // demand and kept; none without frames.
    const TBitmap* ImageRaster();
    // Fails where ImageRaster would fail before it makes anything: a first
    // frame that does not fill the screen needs some colour table.
    void CheckImageRaster();
    // The size of that raster, known as soon as the first frame's descriptor
    // is read; 0 × 0 without frames.
    RasterSize ImageRasterSize() const noexcept;

    // One frame made from the raster; the background index and aspect byte stay.
    void Assign(const TBitmap& raster);

private:
    friend class TGIFGlobalColorMap;
    void drop_raster() noexcept { raster_.reset(); }
    void read_frames(GifReadStream& stream, GifLoad load);

    bool palette_display_;
    bool palette_query_running_ = false;
    std::vector<std::unique_ptr<TGIFSubImage>> frames_;
    TGIFHeader header_;
    PalettePtr palette_;
    GifSettings settings_;
    std::shared_ptr<const TBitmap> raster_;
};

}  // namespace fv
