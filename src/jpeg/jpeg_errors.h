// What can go wrong with a JPEG: libjpeg's own fatal errors, each its message
// code as cause, and the one refusal of the image model.
#pragma once

#include "platform/errors.h"

#include <system_error>

namespace fv {

inline constexpr const char* jpeg_error_format = "JPEG error #%d";
inline constexpr const char* jpeg_size_change_text = "Cannot change the size of a JPEG image";

// libjpeg's message codes are the causes; these follow none of them.
enum class JpegFailure {
    size_change = -1,  // "Cannot change the size of a JPEG image"
};

// The causes of JPEG failures: libjpeg's message codes and JpegFailure.
const std::error_category& jpeg_failures() noexcept;
std::error_code make_error_code(JpegFailure failure) noexcept;
// The cause of libjpeg's message code.
std::error_code jpeg_library_failure(int code) noexcept;

// A fatal libjpeg error, carrying libjpeg's message code.
class EJPEG : public Error {
public:
    explicit EJPEG(int code);
    int code() const noexcept { return cause().value(); }
};

}  // namespace fv

template <>
struct std::is_error_code_enum<fv::JpegFailure> : std::true_type {};
