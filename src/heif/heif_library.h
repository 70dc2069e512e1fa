// Owning handles for libheif's objects, and the library's reference-counted
// start-up that every codec instance holds while it lives.
#pragma once

#include "heif/heif_errors.h"

#include <libheif/heif.h>

#include <memory>

namespace fv {

template <class T, auto release>
struct HeifRelease {
    void operator()(T* object) const noexcept { release(object); }
};

using HeifContextPtr = std::unique_ptr<heif_context, HeifRelease<heif_context, heif_context_free>>;
using HeifHandlePtr =
    std::unique_ptr<heif_image_handle, HeifRelease<const heif_image_handle, heif_image_handle_release>>;
using HeifImagePtr = std::unique_ptr<heif_image, HeifRelease<const heif_image, heif_image_release>>;
using HeifEncoderPtr = std::unique_ptr<heif_encoder, HeifRelease<heif_encoder, heif_encoder_release>>;
using HeifNclxPtr =
    std::unique_ptr<heif_color_profile_nclx, HeifRelease<heif_color_profile_nclx, heif_nclx_color_profile_free>>;
using HeifDecodingOptionsPtr =
    std::unique_ptr<heif_decoding_options, HeifRelease<heif_decoding_options, heif_decoding_options_free>>;
using HeifEncodingOptionsPtr =
    std::unique_ptr<heif_encoding_options, HeifRelease<heif_encoding_options, heif_encoding_options_free>>;

// libheif loads its codec plugins on the first heif_init and frees them on
// the last heif_deinit.
class HeifLibrary {
public:
    HeifLibrary() { heif_init(nullptr); }
    HeifLibrary(const HeifLibrary&) : HeifLibrary() {}
    HeifLibrary& operator=(const HeifLibrary&) { return *this; }
    ~HeifLibrary() { heif_deinit(); }
};

// A new, empty context.
inline HeifContextPtr new_heif_context()
{
    HeifContextPtr context(heif_context_alloc());
    if (!context)
        throw Error(HeifFailure::out_of_memory);
    return context;
}

}  // namespace fv
