// What can go wrong with a HEIF or AVIF file, each cause with its text.
#pragma once

#include "platform/errors.h"

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

struct heif_error;

namespace fv {

enum class HeifFailure {
    not_heif = 1,    // "Not a HEIF or AVIF file"
    cut_short,       // "The HEIF file is cut short"
    damaged,         // "The HEIF file is damaged"
    unsupported,     // "The HEIF file uses a feature that cannot be read"
    too_large,       // "The HEIF picture is larger than allowed"
    no_picture,      // "The HEIF file holds no picture"
    decoding,        // "The HEIF picture cannot be decoded"
    out_of_memory,   // "Out of memory for the HEIF picture"
    no_encoder,      // "No encoder for this format is installed"
    encoding,        // "The HEIF file cannot be written"
};

const std::error_category& heif_failures() noexcept;
std::error_code make_error_code(HeifFailure failure) noexcept;

// libheif's failure while reading file as one of ours, with libheif's own
// message after the cause's text. A file that ends inside a box counts as
// cut short, whatever libheif calls it.
Error heif_read_failure(const heif_error& error, std::span<const std::uint8_t> file);
// libheif's failure while writing a file.
Error heif_write_failure(const heif_error& error);

// Throw the failure unless error says all went well.
void check_read(const heif_error& error, std::span<const std::uint8_t> file);
void check_write(const heif_error& error);

}  // namespace fv

template <>
struct std::is_error_code_enum<fv::HeifFailure> : std::true_type {};
