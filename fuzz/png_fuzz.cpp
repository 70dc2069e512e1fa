// Decodes arbitrary bytes the way the resize run decodes a ".png" file.
#include "png/png_io.h"
#include "platform/errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fv::TBitmap raster;
    try {
        fv::ReadPngBytesIntoRaster(raster, {data, size}, true);
    } catch (const fv::Error&) {
        // A clear refusal is the expected outcome for most inputs.
    }
    return 0;
}
