/*
 * Gives row access to bitmaps for reading and writing. The reader points either at the caller's
 * raster or at its own converted copy. The writer collects rows in a private image, allocated at
 * the first ScanLine, and the target changes only in Finish, which moves image and colour table
 * out and so has to be the last call.
 */
#include "gif/dib.h"

#include "gif/gif_errors.h"

#include <cstring>
#include <new>

namespace fv {

TDIBReader::TDIBReader(const TBitmap& raster, PixelFormat format) : raster_(&raster)
{
    // Any format other than these three is read as 24-bit.
    const bool readable = format == PixelFormat::bits1 || format == PixelFormat::bits4 || format == PixelFormat::bits8;
    const PixelFormat read_as = readable ? format : PixelFormat::bits24;
    if (raster.pixel_format() != read_as) {
        converted_ = raster.in_format(read_as);
        raster_ = &converted_;
    }
}

TDIBWriter::TDIBWriter(TBitmap& raster, PixelFormat format, int width, int height, const TGIFPalette* palette)
    : target_(raster), format_(format), width_(width), height_(height)
{
    if (format != PixelFormat::bits8 && format != PixelFormat::bits24)
        throw GIFException(GifFailure::unsupported_pixel_format);
    if (width <= 0 || height <= 0)
        throw GIFException(GifFailure::invalid_dimensions);
    if (format == PixelFormat::bits8) {
        // A full table gives every index byte an entry; palette colours past 256 are ignored.
        colour_table_.assign(256, ColourEntry{});
        if (palette != nullptr)
            for (std::size_t i = 0; i < palette->size() && i < 256; ++i)
                colour_table_[i] = {(*palette)[i].blue, (*palette)[i].green, (*palette)[i].red, 0};
    }
}

std::uint8_t* TDIBWriter::ScanLine(int y)
{
    // Allocation comes before the range check, so even a bad y allocates the image.
    if (!allocated_) {
        try {
            image_.allocate(format_, width_, height_);
            // Padding stays zero, so whatever is made of the raster is reproducible.
            for (int row = 0; row < height_; ++row)
                std::memset(image_.row(row), 0, image_.stride());
        } catch (const std::bad_alloc&) {
            throw GIFException(GifFailure::dib_out_of_memory);
        }
        allocated_ = true;
    }
    if (y < 0 || y >= height_)
        throw GIFException(GifFailure::scan_line_out_of_range);
    if (image_.empty())
        throw GIFException(GifFailure::no_dib);
    return image_.row(y);
}

void TDIBWriter::Finish()
{
    // Without this, a writer whose rows were never requested would hand over an unallocated image
    // instead of a zeroed one.
    if (!allocated_)
        ScanLine(0);
    if (format_ == PixelFormat::bits8)
        image_.set_colour_table(std::move(colour_table_));
    target_ = std::move(image_);
}

}  // namespace fv
