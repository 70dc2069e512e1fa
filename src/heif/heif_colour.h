// A picture described by an nclx box (primaries and a transfer curve, as
// iPhones write Display P3) instead of an ICC profile: its rows are turned
// into sRGB while they are read, so that every result format shows it right.
#pragma once

#include <cstdint>
#include <memory>

struct heif_image_handle;

namespace fv {

// Turns rows of red, green, blue (and alpha) into sRGB blue, green, red (and
// the same alpha).
class SrgbTransform {
public:
    explicit SrgbTransform(void* lcms_transform) noexcept : transform_(lcms_transform) {}

    void convert(const std::uint8_t* rgb, std::uint8_t* bgr, std::int32_t width) const noexcept;

private:
    struct Delete {
        void operator()(void* transform) const noexcept;
    };
    std::unique_ptr<void, Delete> transform_;
};

// The transform for the picture's rows, or null when they need none: sRGB
// already (BT.709 primaries or none named, with an SDR curve), described by
// an ICC profile that travels with them, or by nothing at all. A colour
// space that no profile can be built for is left as it is.
std::unique_ptr<const SrgbTransform> srgb_transform(const heif_image_handle* handle, bool alpha);

}  // namespace fv
