// Result names from a pattern such as "{name}-{size}": the source's name, the
// result's extension, size and the size's label put where the user wants them.
#pragma once

#include "messages/messages.h"
#include "platform/errors.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace fv {

enum class NamePatternFailure {
    empty = 1,      // a pattern, or a name it gives, of nothing
    leaves_folder,  // a "/", or a name of "." or "..": the result would land outside its folder
    unknown_field,  // a "{" that does not start {name}, {ext}, {width}, {height} or {size}
};

const std::error_category& name_pattern_failures() noexcept;
std::error_code make_error_code(NamePatternFailure failure) noexcept;

// What a pattern's fields stand for in one result's name.
struct NameFields {
    std::string name;         // {name}: the source's file name without its extension
    std::string ext;          // {ext}: the result's extension, without the dot; empty for none
    std::int32_t width = 0;   // {width}, {height}: the result's size as seen
    std::int32_t height = 0;
    std::string size;         // {size}: the size's label ("1080x1080fill", or a named size's name)
};

// "{name}" for one size, "{name}-{size}" for several, so that the results of
// several sizes differ.
std::string default_name_pattern(std::size_t size_count);

// Refuses, at start, a pattern that is empty, holds a "/", is "." or "..", or
// has a field other than the five, with a text in language that quotes it.
void check_name_pattern(std::string_view pattern, Language language);

// Refuses, at start, a size's label that a name cannot hold: one with a
// "/", which would put results in another folder.
void check_size_label(std::string_view label, Language language);

// Whether names from pattern hold the result's size ({width}, {height}),
// which is known only once the picture is decoded.
bool names_result_size(std::string_view pattern);

// The source's file name without its extension: "IMG_1" of "/a/IMG_1.HEIC".
std::string name_without_extension(const std::string& path);

// The result's file name: the pattern with its fields filled in, then "." and
// the extension, unless the pattern places {ext} itself ("{name}.{ext}") or
// there is none. A name that would not stay inside the folder (a label with a
// "/", a result of ".." or of nothing) fails as check_name_pattern does.
std::string expand_name_pattern(std::string_view pattern, const NameFields& fields, Language language);

}  // namespace fv

template <>
struct std::is_error_code_enum<fv::NamePatternFailure> : std::true_type {};
