/*
 * Feeds libpng from memory: attach registers read with this object as its I/O pointer, and each
 * read copies bytes and advances position_.
 */
#include "png/png_input.h"

#include "png/png_library.h"

#include <cstring>

namespace fv {

void PngInput::attach(png_structp png) noexcept { png_set_read_fn(png, this, read); }

void PngInput::read(png_structp png, png_bytep data, std::size_t length)
{
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    // Comparing with the bytes left avoids an overflowing sum. With 10 bytes and position 8, a
    // request for 3 is refused whole.
    if (length > input->file_.size() - input->position_) {
        // Set first, because fail jumps away and does not return.
        input->ran_out_ = true;
        png_library::fail(png, IoFailure::stream_read, stream_read_error_text);
    }
    std::memcpy(data, input->file_.data() + input->position_, length);
    input->position_ += length;
}

}  // namespace fv
