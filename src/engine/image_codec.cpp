/*
 * Provides the pixel budgets, one counting down and one admitting everything, and the default
 * decode that holds the full picture before stretching it.
 */
#include "engine/image_codec.h"

#include "engine/halftone_stretch.h"
#include "platform/errors.h"

namespace fv {

namespace {

class Unlimited final : public PixelBudget {
public:
    void reserve(std::int64_t, std::int64_t) override {}
};

}  // namespace

void PixelLimit::reserve(std::int64_t width, std::int64_t height)
{
    // Dividing avoids overflow in width * height, and width 0 skips the division. With 1000 left
    // and width 300, height 3 passes (1000 / 300 = 3) and leaves 100; height 4 throws.
    if (width < 0 || height < 0 || (width != 0 && height > left_ / width))
        throw Error(too_many_pixels_text(language_, width, height, max_pixels_));
    left_ -= width * height;
}

SourceInfo ImageCodec::decode_stretched(const std::string& path, PixelBudget& budget, const StretchRequest& request,
                                        TBitmap& target) const
{
    DecodedImage decoded = decode(path, budget);
    stretch_to_size(decoded.raster, request.size_for, target);
    return decoded.source;
}

PixelBudget& unlimited_pixels()
{
    static Unlimited budget;
    return budget;
}

}  // namespace fv
