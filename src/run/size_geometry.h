// A size as people write it, ImageMagick's way: "50%", "800x", "x600",
// "1920x1080" (fit in the box), "1080x1080^" (fill the box and cut it to
// it), "640x480!" (stretch); and the sizes each of them gives a picture.
#pragma once

#include "messages/messages.h"
#include "platform/errors.h"
#include "run/size_rules.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fv {

enum class SizeKind : std::uint8_t {
    percent,  // both sides to percentage of the picture's
    width,    // width given, height kept in proportion
    height,   // height given, width kept in proportion
    fit,      // the largest size inside width × height, aspect kept
    fill,     // covers width × height, aspect kept, then cut to it around the centre
    stretch,  // exactly width × height
};

struct SizeGeometry {
    SizeKind kind = SizeKind::percent;
    int percentage = 50;      // percent: 1..99
    std::int32_t width = 0;   // width, fit, fill, stretch: 1..32768
    std::int32_t height = 0;  // height, fit, fill, stretch: 1..32768
    friend bool operator==(const SizeGeometry&, const SizeGeometry&) = default;
};

inline constexpr int smallest_percentage = 1;
inline constexpr int largest_percentage = 99;
inline constexpr std::int32_t largest_side = 32768;

enum class SizeGeometryFailure {
    not_a_size = 1,           // none of the forms
    percentage_out_of_range,  // a percentage outside 1..99
    side_out_of_range,        // a side outside 1..32768
};

const std::error_category& size_geometry_failures() noexcept;
std::error_code make_error_code(SizeGeometryFailure failure) noexcept;

// The size text says, "x" also written "X"; anything else fails with a text
// in language that quotes it and tells what a size looks like.
SizeGeometry parse_size_geometry(std::string_view text, Language language);

// The size as written to be read back: "50%", "800x", "x600", "1920x1080",
// "1080x1080^", "640x480!".
std::string size_geometry_text(const SizeGeometry& geometry);

// The size as a file name can carry it: its text with "%" written "pct", "^"
// written "fill" and "!" written "exact" ("1080x1080fill").
std::string size_label(const SizeGeometry& geometry);

// Part of a picture: the rectangle at left, top of width × height.
struct CropRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const CropRect&, const CropRect&) = default;
};

// Sides are rounded down as every size rule rounds; a side that would come out
// as 0 from a picture with pixels is 1. With only_shrink a picture is never
// enlarged: one already inside the box keeps its size.

// The largest size inside box with the picture's aspect: the width rule at
// the box's width or the height rule at its height, whichever stays inside.
TargetSize fitted_size(TargetSize picture, TargetSize box, bool only_shrink);

// The smallest size with the picture's aspect that covers box. With
// only_shrink, a picture that would have to grow keeps its size.
TargetSize filled_size(TargetSize picture, TargetSize box, bool only_shrink);

// The part of filled to keep: box around its centre (an odd pixel over is cut
// at the right or the bottom), or all of a side no longer than box's.
CropRect centred_crop(TargetSize filled, TargetSize box);

// What geometry makes of a picture: the size it is scaled to, and the part of
// that kept. Only a fill cuts; every other size keeps the whole scaled picture.
struct SizedPicture {
    TargetSize scaled;
    CropRect kept;
    friend bool operator==(const SizedPicture&, const SizedPicture&) = default;
};
SizedPicture sized_picture(const SizeGeometry& geometry, TargetSize picture, bool only_shrink);

// The size rule one size stands for: a percentage, a width or height or both
// (a stretch), a fit or a fill.
SizeChoice size_choice(const SizeGeometry& geometry);

// The size a size rule stands for, as written.
SizeGeometry size_geometry_of(const SizeChoice& size);

// The sizes of each source's results, in order: the rule's several sizes, or
// its one size labelled as written.
std::vector<LabelledSize> result_sizes(const SizeRule& rule);

// The part kept of a picture scaled by rule to seen (its size as seen):
// around the centre for a fill, else all of it.
CropRect kept_part(const SizeRule& rule, TargetSize seen);

// Where the part seen of a picture stored as stored with this EXIF orientation
// lies in its stored pixels, so that cutting it there and turning it upright
// gives what cutting the upright picture gives.
CropRect stored_crop(CropRect seen, TargetSize stored, int orientation);

}  // namespace fv

template <>
struct std::is_error_code_enum<fv::SizeGeometryFailure> : std::true_type {};
