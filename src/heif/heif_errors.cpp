#include "heif/heif_errors.h"

#include "platform/byte_order.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace fv {

namespace {

std::string failure_text(HeifFailure failure)
{
    switch (failure) {
    case HeifFailure::not_heif: return "Not a HEIF or AVIF file";
    case HeifFailure::cut_short: return "The HEIF file is cut short";
    case HeifFailure::damaged: return "The HEIF file is damaged";
    case HeifFailure::unsupported: return "The HEIF file uses a feature that cannot be read";
    case HeifFailure::too_large: return "The HEIF picture is larger than allowed";
    case HeifFailure::no_picture: return "The HEIF file holds no picture";
    case HeifFailure::decoding: return "The HEIF picture cannot be decoded";
    case HeifFailure::out_of_memory: return "Out of memory for the HEIF picture";
    case HeifFailure::no_encoder: return "No encoder for this format is installed";
    case HeifFailure::encoding: return "The HEIF file cannot be written";
    }
    return "HEIF error";
}

// What a walk over a file's top-level boxes finds of a box type (of any box
// where type is empty): libheif often only says that a box is missing, when
// it is there but damaged, or the file stops inside it.
enum class BoxFound : std::uint8_t { none, whole, cut };

BoxFound find_box(std::span<const std::uint8_t> file, std::string_view type = {})
{
    static constexpr std::uint8_t file_type[4] = {'f', 't', 'y', 'p'};
    if (file.size() < 8 || !std::equal(file_type, file_type + 4, file.data() + 4))
        return BoxFound::none;
    const auto is_wanted = [&](const std::uint8_t* box) {
        return type.empty() || std::equal(type.begin(), type.end(), box + 4);
    };
    BoxFound found = BoxFound::none;
    std::size_t pos = 0;
    while (file.size() - pos >= 8) {
        const std::uint8_t* box = file.data() + pos;
        std::uint64_t size = load_u32(box, ByteOrder::big);
        std::size_t header = 8;
        if (size == 1) {
            if (file.size() - pos < 16)
                return BoxFound::cut;  // inside a header, whose type is not known
            size = std::uint64_t{load_u32(box + 8, ByteOrder::big)} << 32 | load_u32(box + 12, ByteOrder::big);
            header = 16;
        } else if (size == 0) {
            return is_wanted(box) ? BoxFound::whole : found;  // the last box, up to the end of the file
        }
        if (size < header)
            return found;  // damaged rather than cut
        if (size > file.size() - pos)
            return is_wanted(box) ? BoxFound::cut : found;
        if (is_wanted(box))
            found = BoxFound::whole;
        pos += static_cast<std::size_t>(size);
    }
    // A few bytes after the last box: a header cut short, maybe of the box looked for.
    return pos != file.size() && (type.empty() || found == BoxFound::none) ? BoxFound::cut : found;
}

bool ends_inside_a_box(std::span<const std::uint8_t> file) { return find_box(file) == BoxFound::cut; }

HeifFailure read_cause(const heif_error& error, std::span<const std::uint8_t> file)
{
    // libheif's guards against memory and time, whatever error they come with.
    if (error.subcode == heif_suberror_Security_limit_exceeded)
        return HeifFailure::too_large;
    switch (error.code) {
    case heif_error_Memory_allocation_error: return HeifFailure::out_of_memory;
    case heif_error_Unsupported_filetype:
        return HeifFailure::not_heif;
    default:
        break;
    }
    // Without a meta box a file is not HEIF; one that is there but unread is
    // damaged, or cut short when the file stops inside it.
    if (error.subcode == heif_suberror_No_meta_box) {
        switch (find_box(file, "meta")) {
        case BoxFound::none: return HeifFailure::not_heif;
        case BoxFound::whole: return HeifFailure::damaged;
        case BoxFound::cut: return HeifFailure::cut_short;
        }
    }
    if (error.subcode == heif_suberror_End_of_data || ends_inside_a_box(file))
        return HeifFailure::cut_short;
    if (error.subcode == heif_suberror_No_ftyp_box)
        return HeifFailure::not_heif;
    if (error.subcode == heif_suberror_No_or_invalid_primary_item || error.subcode == heif_suberror_No_pict_handler)
        return HeifFailure::no_picture;
    switch (error.code) {
    case heif_error_Unsupported_feature: return HeifFailure::unsupported;
    case heif_error_Decoder_plugin_error: return HeifFailure::decoding;
    default: return HeifFailure::damaged;
    }
}

Error with_library_message(HeifFailure cause, const heif_error& error)
{
    std::string text = make_error_code(cause).message();
    std::string_view reason = error.message != nullptr ? error.message : "";
    while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back())))
        reason.remove_suffix(1);
    if (!reason.empty())
        text.append(": ").append(reason);
    return Error(cause, text);
}

}  // namespace

const std::error_category& heif_failures() noexcept
{
    static const FailureCategory<HeifFailure> category("heif", failure_text);
    return category;
}

std::error_code make_error_code(HeifFailure failure) noexcept { return {static_cast<int>(failure), heif_failures()}; }

Error heif_read_failure(const heif_error& error, std::span<const std::uint8_t> file)
{
    return with_library_message(read_cause(error, file), error);
}

Error heif_write_failure(const heif_error& error)
{
    return with_library_message(
        error.code == heif_error_Memory_allocation_error ? HeifFailure::out_of_memory : HeifFailure::encoding, error);
}

void check_read(const heif_error& error, std::span<const std::uint8_t> file)
{
    if (error.code != heif_error_Ok)
        throw heif_read_failure(error, file);
}

void check_write(const heif_error& error)
{
    if (error.code != heif_error_Ok)
        throw heif_write_failure(error);
}

}  // namespace fv
