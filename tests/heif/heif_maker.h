// HEIF files made for the tests with libheif's own encoder, apart from the
// program's codec: pictures of 8 or 10 bits, with alpha, an nclx colour
// description, irot/imir, and metadata.
#pragma once

#include <libheif/heif.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fv::test {

// Red, green, blue and alpha at the picture's depth.
using Samples = std::array<std::uint16_t, 4>;

// An aggregate, so a test names only the fields it changes, as in {.width = 80, .height = 60}.
// Designated initialisers have to follow the order of declaration, so moving a member can stop
// callers from compiling.
struct HeifPicture {
    int width = 64;
    int height = 48;
    int bits = 8;  // 8, or 10 (HEVC only)
    bool alpha = false;
    // The colours are marked as multiplied by alpha.
    bool premultiplied = false;
    heif_compression_format format = heif_compression_HEVC;
    // Lossless keeps every sample: 4:4:4 and an RGB matrix.
    bool lossless = false;
    // Values are taken as they are at the picture's depth. At 64 × 48 the ramps end at 63 * 4 =
    // 252 and 47 * 5 = 235, so they fit 8 bits. In a wider 8-bit picture red starts again every 64
    // columns, since only the low byte is stored. At 10 bits a caller has to supply its own range:
    // an alpha of 255 is then about a quarter of 1023.
    std::function<Samples(int x, int y)> pixel = [](int x, int y) {
        return Samples{static_cast<std::uint16_t>(x * 4), static_cast<std::uint16_t>(y * 5), 128, 255};
    };
    // An nclx description of these primaries and transfer, where not 0.
    int primaries = 0;
    // Used only together with primaries or lossless; otherwise make_heif sets no nclx on the image
    // and this value has no effect.
    int transfer = heif_transfer_characteristic_IEC_61966_2_1;
    // How a viewer turns the stored picture, written as irot/imir.
    int orientation = 1;
    std::vector<std::uint8_t> exif{};  // TIFF bytes
    std::string xmp{};
    std::vector<std::uint8_t> icc{};
};

namespace heif_maker_detail {

// Turns libheif's returned errors into exceptions, so that the owners below clean up while the
// stack unwinds. The message is copied into the exception before that happens, so it does not
// depend on a context that is about to be freed.
inline void check(heif_error error)
{
    if (error.code != heif_error_Ok)
        throw std::runtime_error(std::string("libheif: ") + error.message);
}

// The release function is a template argument, so the deleter has no state and the unique_ptr
// needs no function pointer at run time. T is const where libheif's function takes a const
// pointer; the owner's plain pointer converts to it.
template <class T, auto release>
struct Release {
    void operator()(T* object) const noexcept { release(object); }
};

// The callback through which heif_context_write hands over the finished file. The last argument is
// the pointer given to that call, here the vector to fill. Adding at the end keeps the result
// right whether the bytes come in one call or in several.
inline heif_error append(heif_context*, const void* data, std::size_t size, void* bytes)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(bytes);
    out->insert(out->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

}  // namespace heif_maker_detail

// The order of steps matters: the image needs its samples and colour profiles before it is
// encoded, Exif and XMP are attached to the handle that encoding returns, and the context is
// written last so that it contains them. A libheif error in a checked call throws, and no partial
// file is returned.
inline std::vector<std::uint8_t> make_heif(const HeifPicture& p)
{
    using namespace heif_maker_detail;
    const int channels = p.alpha ? 4 : 3;
    heif_image* raw_image = nullptr;
    // Up to 8 bits a sample takes one byte; above that it takes two, low byte first. The loop
    // below writes exactly this layout, so the two have to change together.
    const heif_chroma chroma = p.bits > 8 ? (p.alpha ? heif_chroma_interleaved_RRGGBBAA_LE
                                                     : heif_chroma_interleaved_RRGGBB_LE)
                                          : (p.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    check(heif_image_create(p.width, p.height, heif_colorspace_RGB, chroma, &raw_image));
    // Ownership starts after the check: had the creation failed, there would be nothing to
    // release.
    std::unique_ptr<heif_image, Release<const heif_image, heif_image_release>> image(raw_image);
    check(heif_image_add_plane(image.get(), heif_channel_interleaved, p.width, p.height, p.bits));
    // The length of a row in bytes as libheif allocated it. It can be more than width × channels,
    // so rows are found with it and not with the width.
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const Samples s = p.pixel(x, y);
            for (int c = 0; c < channels; ++c) {
                std::uint8_t* at = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
                if (p.bits > 8) {
                    // Two bytes a sample: with alpha, x = 3 and c = 2 give 2 * (3 * 4 + 2) = 28. A
                    // value of 1023 is stored as 0xFF, 0x03.
                    at += 2 * (x * channels + c);
                    at[0] = static_cast<std::uint8_t>(s[c]);
                    at[1] = static_cast<std::uint8_t>(s[c] >> 8);
                } else {
                    at[x * channels + c] = static_cast<std::uint8_t>(s[c]);
                }
            }
        }
    }
    // Lossless needs an nclx even when no primaries were asked for, because the RGB matrix is set
    // through it; the primaries then fall back to 1.
    if (p.primaries != 0 || p.lossless) {
        std::unique_ptr<heif_color_profile_nclx, Release<heif_color_profile_nclx, heif_nclx_color_profile_free>> nclx(
            heif_nclx_color_profile_alloc());
        nclx->color_primaries = static_cast<heif_color_primaries>(p.primaries != 0 ? p.primaries : 1);
        nclx->transfer_characteristics = static_cast<heif_transfer_characteristics>(p.transfer);
        // The RGB matrix stores the colours themselves, without the rounding of a conversion to
        // luma and chroma.
        nclx->matrix_coefficients =
            p.lossless ? heif_matrix_coefficients_RGB_GBR : heif_matrix_coefficients_ITU_R_BT_601_6;
        nclx->full_range_flag = 1;
        check(heif_image_set_nclx_color_profile(image.get(), nclx.get()));
    }
    heif_image_set_premultiplied_alpha(image.get(), p.premultiplied);
    if (!p.icc.empty())
        check(heif_image_set_raw_color_profile(image.get(), "prof", p.icc.data(), p.icc.size()));

    std::unique_ptr<heif_context, Release<heif_context, heif_context_free>> context(heif_context_alloc());
    heif_encoder* raw_encoder = nullptr;
    check(heif_context_get_encoder_for_format(context.get(), p.format, &raw_encoder));
    std::unique_ptr<heif_encoder, Release<heif_encoder, heif_encoder_release>> encoder(raw_encoder);
    // Both settings are needed: even a lossless coder loses colour if the chroma planes are
    // reduced before it sees them.
    if (p.lossless) {
        check(heif_encoder_set_lossless(encoder.get(), 1));
        check(heif_encoder_set_parameter(encoder.get(), "chroma", "444"));
    } else {
        check(heif_encoder_set_lossy_quality(encoder.get(), 90));
    }
    // The encoders name their speed setting differently, so the parameter has to match the format.
    // Both choices favour short test runs over small files.
    if (p.format == heif_compression_AV1)
        check(heif_encoder_set_parameter(encoder.get(), "speed", "9"));
    else
        check(heif_encoder_set_parameter(encoder.get(), "preset", "ultrafast"));

    std::unique_ptr<heif_encoding_options, Release<heif_encoding_options, heif_encoding_options_free>> options(
        heif_encoding_options_alloc());
    options->image_orientation = static_cast<heif_orientation>(p.orientation);
    // The nclx goes into a colr box, as iPhones write it, not only into the
    // coded stream.
    options->macOS_compatibility_workaround_no_nclx_profile = 0;
    // Both colour boxes when both are there, as iPhones write them.
    options->save_two_colr_boxes_when_ICC_and_nclx_available = 1;
    heif_image_handle* raw_handle = nullptr;
    check(heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), &raw_handle));
    std::unique_ptr<heif_image_handle, Release<const heif_image_handle, heif_image_handle_release>> handle(raw_handle);
    if (!p.exif.empty())
        check(heif_context_add_exif_metadata(context.get(), handle.get(), p.exif.data(),
                                             static_cast<int>(p.exif.size())));
    if (!p.xmp.empty())
        check(heif_context_add_XMP_metadata(context.get(), handle.get(), p.xmp.data(), static_cast<int>(p.xmp.size())));

    std::vector<std::uint8_t> file;
    // The 1 is the version of the writer structure, followed by its callback; &file below arrives
    // there as the last argument.
    heif_writer writer{1, append};
    check(heif_context_write(context.get(), &writer, &file));
    return file;
}

// What libheif itself reads in a file: the primary picture's size and its
// MIME type ("image/heic", "image/avif").
struct HeifFacts {
    int width = 0;
    int height = 0;
    bool alpha = false;
    std::string mime;
    // The colour description: an ICC profile, or nclx values (0 without).
    std::vector<std::uint8_t> icc{};
    int primaries = 0;
    int transfer = 0;
    int matrix = 0;
    bool full_range = false;
};

// The context reads straight from the caller's bytes, so file has to live until this function
// returns. The result holds its own copies, and a temporary may be passed in.
inline HeifFacts heif_facts(const std::vector<std::uint8_t>& file)
{
    using namespace heif_maker_detail;
    std::unique_ptr<heif_context, Release<heif_context, heif_context_free>> context(heif_context_alloc());
    check(heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr));
    heif_image_handle* raw_handle = nullptr;
    check(heif_context_get_primary_image_handle(context.get(), &raw_handle));
    std::unique_ptr<heif_image_handle, Release<const heif_image_handle, heif_image_handle_release>> handle(raw_handle);
    HeifFacts facts;
    // libheif gives the size with irot applied: a picture stored as 64 × 48 with a quarter turn
    // reads as 48 × 64.
    facts.width = heif_image_handle_get_width(handle.get());
    facts.height = heif_image_handle_get_height(handle.get());
    facts.alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    facts.mime = heif_get_file_mime_type(file.data(), static_cast<int>(file.size()));
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle.get());
    // An ICC profile comes under either of two types. The vector gets its full size first, because
    // libheif fills a buffer that the caller provides.
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        facts.icc.resize(heif_image_handle_get_raw_color_profile_size(handle.get()));
        check(heif_image_handle_get_raw_color_profile(handle.get(), facts.icc.data()));
    }
    heif_color_profile_nclx* raw_nclx = nullptr;
    // The result is not checked because a picture without nclx is a normal case here: the pointer
    // stays null and the nclx fields keep their zeros.
    heif_image_handle_get_nclx_color_profile(handle.get(), &raw_nclx);
    std::unique_ptr<heif_color_profile_nclx, Release<heif_color_profile_nclx, heif_nclx_color_profile_free>> nclx(
        raw_nclx);
    if (nclx) {
        facts.primaries = nclx->color_primaries;
        facts.transfer = nclx->transfer_characteristics;
        facts.matrix = nclx->matrix_coefficients;
        facts.full_range = nclx->full_range_flag != 0;
    }
    return facts;
}

}  // namespace fv::test
