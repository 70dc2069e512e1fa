// Owning handles for libheif's objects, and the library's reference-counted
// start-up that every codec instance holds while it lives.
#pragma once

#include "heif/heif_errors.h"
#include "platform/owned.h"

#include <libheif/heif.h>


namespace fv {

using HeifContextPtr = Owned<heif_context, heif_context_free>;
using HeifHandlePtr = Owned<heif_image_handle, heif_image_handle_release>;
using HeifImagePtr = Owned<heif_image, heif_image_release>;
using HeifEncoderPtr = Owned<heif_encoder, heif_encoder_release>;
using HeifNclxPtr = Owned<heif_color_profile_nclx, heif_nclx_color_profile_free>;
using HeifDecodingOptionsPtr = Owned<heif_decoding_options, heif_decoding_options_free>;
using HeifEncodingOptionsPtr = Owned<heif_encoding_options, heif_encoding_options_free>;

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
