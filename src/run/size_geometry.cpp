/*
 * Reads written sizes, writes them back, and works out the pixels each one gives a picture.
 * parse_size_geometry turns text into a SizeGeometry, which size_choice and size_geometry_of
 * convert to and from the run's SizeChoice. sized_picture applies a proportional rule, a
 * percentage or the box itself, and each way ends in finished, so that the smallest side and
 * only_shrink are treated alike. Crops are placed on the picture as seen; stored_crop moves them
 * into its stored pixels.
 */
#include "run/size_geometry.h"

#include "messages/failures.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace fv {

namespace {

std::string failure_text(SizeGeometryFailure failure)
{
    switch (failure) {
    case SizeGeometryFailure::not_a_size: return "Not a size";
    case SizeGeometryFailure::percentage_out_of_range: return "The percentage is out of range";
    case SizeGeometryFailure::side_out_of_range: return "The side is out of range";
    }
    return "Size error";
}

[[noreturn]] void refuse(SizeGeometryFailure failure, std::string_view text, Language language)
{
    const bool german = language == Language::german;
    std::string why;
    switch (failure) {
    case SizeGeometryFailure::not_a_size:
        why = german ? "Größen lauten 50%, 800x, x600, 1920x1080, 1080x1080^ oder 640x480!"
                     : "sizes read 50%, 800x, x600, 1920x1080, 1080x1080^ or 640x480!";
        break;
    case SizeGeometryFailure::percentage_out_of_range:
        why = german ? "ein Prozentsatz ist eine ganze Zahl von 1 bis 99"
                     : "a percentage is a whole number from 1 to 99";
        break;
    case SizeGeometryFailure::side_out_of_range:
        why = german ? "eine Seite ist eine ganze Zahl von 1 bis 32768 Pixeln"
                     : "a side is a whole number of pixels from 1 to 32768";
        break;
    }
    std::string message = german ? "Keine Größe: \"" : "Not a size: \"";
    message.append(text);
    message += "\" (" + why + ")";
    throw Error(failure, message);
}

// A number of digits alone, from low to high.
int whole_number(std::string_view digits, int low, int high, SizeGeometryFailure out_of_range, std::string_view text,
                 Language language)
{
    // Checked before from_chars, which would accept a minus sign. It also parts the two failures:
    // "8a0" is no size at all, while "0" is a number out of range.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        refuse(SizeGeometryFailure::not_a_size, text, language);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits too many for an int make from_chars fail, which counts as out of range too. Leading
    // zeros pass, so "050" is 50.
    if (error != std::errc() || end != digits.data() + digits.size() || value < low || value > high)
        refuse(out_of_range, text, language);
    return value;
}

// Products are taken in 64 bits; what still exceeds 32 bits is left for the
// raster to refuse as too large.
std::int32_t scaled(std::int64_t length, std::int64_t numerator, std::int64_t denominator)
{
    // A picture with a zero width or height gets here through to_width or to_height.
    if (denominator == 0)
        throw Error(EngineFailure::division_by_zero);
    // Multiplied before dividing, as the division drops the fraction: 3000 high, taken from 4000
    // wide to 800, gives 3000 × 800 / 4000 = 600, where 3000 / 4000 first would give 0.
    const std::int64_t result = length * numerator / denominator;
    return static_cast<std::int32_t>(std::min<std::int64_t>(result, std::numeric_limits<std::int32_t>::max()));
}

// The width rule: width given, height in proportion.
TargetSize to_width(TargetSize picture, std::int32_t width)
{
    return {width, scaled(picture.height, width, picture.width)};
}

// The height rule: height given, width in proportion.
TargetSize to_height(TargetSize picture, std::int32_t height)
{
    return {scaled(picture.width, height, picture.height), height};
}

// What every rule does last: no side of a real picture vanishes, and with
// only_shrink none grows.
TargetSize finished(TargetSize size, TargetSize picture, bool only_shrink)
{
    // Half of 10000 × 1 comes out as 5000 × 0 and becomes 5000 × 1. A picture that has a zero side
    // itself is left out.
    if (picture.width > 0 && picture.height > 0) {
        size.width = std::max(size.width, 1);
        size.height = std::max(size.height, 1);
    }
    // One side that grows brings back both, so the shape is never half changed: 1000 × 500
    // stretched to 800 × 600 stays 1000 × 500.
    if (only_shrink && (size.width > picture.width || size.height > picture.height))
        return picture;
    return size;
}

// Whether the box is wider than the picture in proportion: box.w / box.h >= picture.w / picture.h.
bool box_is_wider(TargetSize picture, TargetSize box)
{
    // Cross-multiplied so that no rounding can tip a near tie, and in 64 bits because the product
    // of two sides can exceed 32.
    return std::int64_t{box.width} * picture.height >= std::int64_t{box.height} * picture.width;
}

// A size kept whole, nothing cut.
SizedPicture whole(TargetSize size) { return {size, {0, 0, size.width, size.height}}; }

}  // namespace

const std::error_category& size_geometry_failures() noexcept
{
    // One object for the whole process, since error categories are compared by address.
    static const FailureCategory<SizeGeometryFailure> category("size", failure_text);
    return category;
}

std::error_code make_error_code(SizeGeometryFailure failure) noexcept
{
    return {static_cast<int>(failure), size_geometry_failures()};
}

SizeGeometry parse_size_geometry(std::string_view text, Language language)
{
    const auto side = [&](std::string_view digits) {
        return whole_number(digits, 1, largest_side, SizeGeometryFailure::side_out_of_range, text, language);
    };
    // Tried first, as a percentage has no "x" and would be refused further down.
    if (text.ends_with('%')) {
        const int percentage = whole_number(text.substr(0, text.size() - 1), smallest_percentage, largest_percentage,
                                            SizeGeometryFailure::percentage_out_of_range, text, language);
        return {SizeKind::percent, percentage, 0, 0};
    }
    SizeKind box_kind = SizeKind::fit;
    std::string_view box = text;
    if (text.ends_with('^') || text.ends_with('!')) {
        box_kind = text.ends_with('^') ? SizeKind::fill : SizeKind::stretch;
        box.remove_suffix(1);
    }
    // Only the first "x" parts the sides. In "1x2x3" the height is then "2x3", which whole_number
    // refuses for its letter.
    const auto cross = box.find_first_of("xX");
    if (cross == std::string_view::npos)
        refuse(SizeGeometryFailure::not_a_size, text, language);
    const std::string_view width = box.substr(0, cross), height = box.substr(cross + 1);
    // Equal means both sides are there or both are missing; a bare "x" is the second case and is
    // refused. Below this block exactly one side is given.
    if (width.empty() == height.empty()) {
        if (width.empty())
            refuse(SizeGeometryFailure::not_a_size, text, language);
        const std::int32_t w = side(width), h = side(height);
        return {box_kind, 0, w, h};
    }
    // One side alone takes no flag.
    if (box_kind != SizeKind::fit)
        refuse(SizeGeometryFailure::not_a_size, text, language);
    if (height.empty())
        return {SizeKind::width, 0, side(width), 0};
    return {SizeKind::height, 0, 0, side(height)};
}

std::string size_geometry_text(const SizeGeometry& geometry)
{
    const std::string width = std::to_string(geometry.width), height = std::to_string(geometry.height);
    switch (geometry.kind) {
    case SizeKind::percent: return std::to_string(geometry.percentage) + "%";
    case SizeKind::width: return width + "x";
    case SizeKind::height: return "x" + height;
    case SizeKind::fit: return width + "x" + height;
    case SizeKind::fill: return width + "x" + height + "^";
    case SizeKind::stretch: return width + "x" + height + "!";
    }
    // Only a kind outside the enum gets here; size_label then returns an empty label as well.
    return {};
}

std::string size_label(const SizeGeometry& geometry)
{
    std::string label = size_geometry_text(geometry);
    // Looks at the last character alone, where a flag stands. The words put in end in letters, so
    // no later call can match what an earlier one wrote.
    const auto replace_last = [&label](char flag, const char* word) {
        if (label.ends_with(flag)) {
            label.pop_back();
            label += word;
        }
    };
    replace_last('%', "pct");
    replace_last('^', "fill");
    replace_last('!', "exact");
    return label;
}

// A box wider in proportion is limited by its height, any other by its width. For 4000 × 3000 in
// 1920 × 1080, 1920 × 3000 is more than 1080 × 4000, so the height rule gives 1440 × 1080.
TargetSize fitted_size(TargetSize picture, TargetSize box, bool only_shrink)
{
    // On a tie both rules give the box itself.
    const TargetSize size = box_is_wider(picture, box) ? to_height(picture, box.height) : to_width(picture, box.width);
    return finished(size, picture, only_shrink);
}

// Takes the opposite rule to fitted_size: 4000 × 3000 over 1920 × 1080 goes by width and gives
// 1920 × 1440. Rounding down leaves no gap, because the exact length is at least the box's side, a
// whole number.
TargetSize filled_size(TargetSize picture, TargetSize box, bool only_shrink)
{
    const TargetSize size = box_is_wider(picture, box) ? to_width(picture, box.width) : to_height(picture, box.height);
    return finished(size, picture, only_shrink);
}

CropRect centred_crop(TargetSize filled, TargetSize box)
{
    // With only_shrink a picture may stay shorter than the box on one side. 800 × 2000 for a 1080
    // × 1080 box keeps its size, and the crop is 800 × 1080 at left 0, top 460.
    const std::int32_t width = std::min(filled.width, box.width), height = std::min(filled.height, box.height);
    return {(filled.width - width) / 2, (filled.height - height) / 2, width, height};
}

SizedPicture sized_picture(const SizeGeometry& geometry, TargetSize picture, bool only_shrink)
{
    const TargetSize box{geometry.width, geometry.height};
    TargetSize scaled_size;
    switch (geometry.kind) {
    case SizeKind::percent:
        scaled_size = {scaled(picture.width, geometry.percentage, 100), scaled(picture.height, geometry.percentage, 100)};
        break;
    case SizeKind::width: scaled_size = to_width(picture, geometry.width); break;
    case SizeKind::height: scaled_size = to_height(picture, geometry.height); break;
    case SizeKind::fit: return whole(fitted_size(picture, box, only_shrink));
    case SizeKind::fill: {
        const TargetSize filled = filled_size(picture, box, only_shrink);
        return {filled, centred_crop(filled, box)};
    }
    case SizeKind::stretch: scaled_size = box; break;
    }
    // Fit and fill have returned above, since fitted_size and filled_size already went through
    // finished.
    return whole(finished(scaled_size, picture, only_shrink));
}

// One side and a stretch both become Lengths; which sides are set is what lets size_geometry_of
// tell them apart again.
SizeChoice size_choice(const SizeGeometry& geometry)
{
    switch (geometry.kind) {
    case SizeKind::percent: return Percentage{geometry.percentage};
    case SizeKind::width: return Lengths{geometry.width, std::nullopt};
    case SizeKind::height: return Lengths{std::nullopt, geometry.height};
    case SizeKind::fit: return Fit{geometry.width, geometry.height};
    case SizeKind::fill: return Fill{geometry.width, geometry.height};
    case SizeKind::stretch: return Lengths{geometry.width, geometry.height};
    }
    return Percentage{geometry.percentage};
}

// Numbers a kind does not use are 0, as parse_size_geometry leaves them, so a parsed size turned
// into a SizeChoice and back compares equal.
SizeGeometry size_geometry_of(const SizeChoice& size)
{
    if (const auto* percentage = std::get_if<Percentage>(&size))
        return {SizeKind::percent, percentage->percent};
    if (const auto* fit = std::get_if<Fit>(&size))
        return {SizeKind::fit, 0, fit->width, fit->height};
    if (const auto* fill = std::get_if<Fill>(&size))
        return {SizeKind::fill, 0, fill->width, fill->height};
    const Lengths& lengths = std::get<Lengths>(size);
    // The missing height is tested first, so Lengths with neither side comes out as a width of 0.
    const SizeKind kind = !lengths.height ? SizeKind::width : !lengths.width ? SizeKind::height : SizeKind::stretch;
    return {kind, 0, lengths.width.value_or(0), lengths.height.value_or(0)};
}

std::vector<LabelledSize> result_sizes(const SizeRule& rule)
{
    // Several sizes take precedence; rule.size is then not looked at.
    if (!rule.sizes.empty())
        return rule.sizes;
    return {{rule.size, size_label(size_geometry_of(rule.size))}};
}

// Goes by rule.size alone, not by rule.sizes, so the rule passed in has to hold the one size in
// question there.
CropRect kept_part(const SizeRule& rule, TargetSize seen)
{
    if (const auto* fill = std::get_if<Fill>(&rule.size))
        return centred_crop(seen, {fill->width, fill->height});
    return {0, 0, seen.width, seen.height};
}

// For a quarter turn (5 to 8) the stored width is the seen height. With orientation 6, stored 400
// × 300 is seen as 300 × 400; a seen part at left 10, top 20 of 100 × 50 lies at left 20, top 300
// - 10 - 100 = 190, and is 50 × 100 there.
CropRect stored_crop(CropRect seen, TargetSize stored, int orientation)
{
    const std::int32_t right = stored.width - seen.left - seen.width;    // mirrored left to right
    const std::int32_t bottom = stored.height - seen.top - seen.height;  // mirrored top to bottom
    // A quarter turn swaps the sides: the seen left is a stored top.
    const std::int32_t across = stored.width - seen.top - seen.height;
    const std::int32_t down = stored.height - seen.left - seen.width;
    // right and bottom hold only for 2 to 4, across and down only for the quarter turns; in the
    // other cases they may be negative and are not used. Orientation 1 and values outside 1 to 8
    // leave the part where it is.
    switch (orientation) {
    case 2: return {right, seen.top, seen.width, seen.height};
    case 3: return {right, bottom, seen.width, seen.height};
    case 4: return {seen.left, bottom, seen.width, seen.height};
    case 5: return {seen.top, seen.left, seen.height, seen.width};
    case 6: return {seen.top, down, seen.height, seen.width};
    case 7: return {across, down, seen.height, seen.width};
    case 8: return {across, seen.left, seen.height, seen.width};
    default: return seen;
    }
}

}  // namespace fv
