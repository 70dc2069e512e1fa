/*
 * Builds the errors the program raises and puts them into words in English or German. A factory
 * function packs its arguments into a FailureValues (a wording number, paths, numbers) and hands
 * them to worded, which renders the English text and stores cause, values and text in an Error.
 * Later failure_text takes those values out again and renders the same message in the reader's
 * language. The position of a value in its list is therefore a contract between a factory and its
 * case in worded_text: both must change together. The causes also form a std::error_code category
 * with short English texts, which serve when the values do not suffice.
 */
#include "messages/failures.h"

#include <utility>
#include <vector>

namespace fv {

namespace {

// The switch has no default, so a compiler can warn when a new enumerator lacks a text here.
std::string cause_text(EngineFailure failure)
{
    switch (failure) {
    case EngineFailure::picture_too_large: return "The picture is too large";
    // Takes the shared cancelled_text, as worded_text does, so both ways to this message agree.
    case EngineFailure::run_cancelled: return std::string(cancelled_text(Language::english));
    case EngineFailure::overwrites_source: return "The original would be overwritten";
    case EngineFailure::division_by_zero: return "Division by zero";
    case EngineFailure::invalid_raster_size: return "Invalid raster size";
    case EngineFailure::out_of_resources: return "Out of system resources";
    case EngineFailure::bitmap_not_valid: return "Bitmap image is not valid";
    case EngineFailure::out_of_memory: return "Out of memory";
    case EngineFailure::unreadable_format: return "The format of this file cannot be read";
    case EngineFailure::result_name_taken: return "The result would replace the result of another file";
    case EngineFailure::result_too_large: return "The result does not fit the size limit";
    case EngineFailure::result_folder_is_link: return "The result folder is a symbolic link";
    case EngineFailure::result_name_exists: return "The result would overwrite another file";
    case EngineFailure::animation_too_long: return "The animation is too long";
    case EngineFailure::animation_damaged: return "The animation is damaged: it has no frames";
    case EngineFailure::result_not_ours: return "The result would replace a file this program did not write";
    case EngineFailure::not_a_regular_file: return "Not a regular file";
    }
    // Reached when an integer that is no enumerator was cast to EngineFailure.
    return "Engine error";
}

}  // namespace

const std::error_category& engine_failures() noexcept
{
    // One object for the whole program, built on the first call: std::error_category compares by
    // address, and failure_text relies on that comparison to recognise these causes.
    static const FailureCategory<EngineFailure> category("engine", cause_text);
    return category;
}

std::error_code make_error_code(EngineFailure failure) noexcept
{
    // The enumerator travels as a plain int; failure_text casts it back after checking the
    // category.
    return {static_cast<int>(failure), engine_failures()};
}

namespace {

// The texts of the causes that have more than one.
constexpr int plain = 0;
// These numbers are unique within one cause, not across causes: reading_cost and other_source are
// both 1. A new wording needs a free number for its cause and a branch in worded_text.
constexpr int reading_cost = 1;  // picture_too_large
constexpr int result_side = 2;   // picture_too_large
constexpr int results_cost = 3;  // picture_too_large
constexpr int uneven_fill = 4;   // picture_too_large
constexpr int scaling_sums = 5;  // picture_too_large
constexpr int other_source = 1;  // overwrites_source

// Reads the first two numbers unchecked, so a caller makes sure there are at least two. Longer
// lists are fine; the rest is ignored.
std::string sides_text(const std::vector<std::int64_t>& numbers)
{
    return std::to_string(numbers[0]) + " x " + std::to_string(numbers[1]);
}

// Rounds up: 1'000'000 gives 1, 1'000'001 gives 2. Against a limit of whole millions, a count just
// over it thus reads as larger, 101 against 100 for 100'000'001 pixels.
std::string megapixels_text(std::int64_t pixels) { return std::to_string((pixels + 999'999) / 1'000'000); }

// Bytes, and from a KB (1024 bytes) on also in KB rounded up, so a size over
// the limit never reads as within it.
std::string size_text(std::int64_t count, Language language)
{
    // Undoes the cast in result_too_large, so a count beyond the signed range comes back as it was
    // instead of printing as negative.
    const auto bytes = static_cast<std::uint64_t>(count);
    std::string text = std::to_string(bytes);
    if (language == Language::german)
        text += bytes == 1 ? " Byte" : " Bytes";
    else
        text += bytes == 1 ? " byte" : " bytes";
    // 1023 stays "1023 bytes", 1024 becomes "1024 bytes (1 KB)" and 1025 becomes "1025 bytes (2
    // KB)".
    if (bytes >= 1024)
        text += " (" + std::to_string((bytes + 1023) / 1024) + " KB)";
    return text;
}

// The text of failure with values in language; the cause's own English text
// where it names nothing, or where values lack what its text names.
std::string worded_text(EngineFailure failure, const FailureValues& values, Language language)
{
    const bool german = language == Language::german;
    const std::vector<std::int64_t>& n = values.numbers;
    const std::vector<std::string>& p = values.paths;
    // Each case that uses values tests how many there are before indexing them. When a test fails,
    // break leads to the general text after the switch, so incomplete values cost detail but never
    // read past a list.
    switch (failure) {
    case EngineFailure::picture_too_large:
        // Numbers: width, height, cost, limit. Cost and limit are both counted in pixels, which is
        // why they can be shown as megapixels.
        if (values.wording == reading_cost && n.size() >= 4)
            return german ? "Das Bild ist zu groß: " + sides_text(n) + " Pixel, deren Lesen den Speicher von " +
                                megapixels_text(n[2]) + " Megapixeln braucht, mehr als " + megapixels_text(n[3]) +
                                " Megapixel"
                          : "The picture is too large: " + sides_text(n) + " pixels, whose reading takes the memory of " +
                                megapixels_text(n[2]) + " megapixels, more than " + megapixels_text(n[3]) + " megapixels";
        // The third number is a length along one side, so it is printed as it is and not as
        // megapixels.
        if (values.wording == result_side && n.size() >= 3)
            return german ? "Das Ergebnis ist zu groß: " + sides_text(n) + " Pixel, mehr als " + std::to_string(n[2]) +
                                " Pixel je Seite"
                          : "The result is too large: " + sides_text(n) + " pixels, more than " + std::to_string(n[2]) +
                                " pixels a side";
        // The sides are those of the source picture, while the cost belongs to the results
        // together with it.
        if (values.wording == results_cost && n.size() >= 4)
            return german ? "Die Ergebnisse sind zu groß: mit dem Bild von " + sides_text(n) +
                                " Pixeln brauchen sie den Speicher von " + megapixels_text(n[2]) +
                                " Megapixeln, mehr als " + megapixels_text(n[3]) + " Megapixel"
                          : "The results are too large: with the picture of " + sides_text(n) +
                                " pixels they take the memory of " + megapixels_text(n[2]) + " megapixels, more than " +
                                megapixels_text(n[3]) + " megapixels";
        // The message names the box first, though it is stored last: 10000, 10, 500, 500 reads
        // "The picture cannot fill 500 x 500: at 10000 x 10 pixels its sides are too unequal".
        if (values.wording == uneven_fill && n.size() >= 4)
            return german ? "Das Bild kann " + std::to_string(n[2]) + " x " + std::to_string(n[3]) +
                                " nicht füllen: mit " + sides_text(n) + " Pixeln sind seine Seiten zu ungleich"
                          : "The picture cannot fill " + std::to_string(n[2]) + " x " + std::to_string(n[3]) +
                                ": at " + sides_text(n) + " pixels its sides are too unequal";
        if (values.wording == scaling_sums && n.size() >= 2)
            return german ? "Das Bild ist zu groß, um es zu skalieren: " + sides_text(n) + " Pixel"
                          : "The picture is too large to scale: " + sides_text(n) + " pixels";
        // 20000, 10000, 100'000'000 reads "The picture is too large: 20000 x 10000 pixels, more
        // than 100 megapixels".
        if (values.wording == plain && n.size() >= 3)
            return german ? "Das Bild ist zu groß: " + sides_text(n) + " Pixel, mehr als " + megapixels_text(n[2]) +
                                " Megapixel"
                          : "The picture is too large: " + sides_text(n) + " pixels, more than " + megapixels_text(n[2]) +
                                " megapixels";
        break;
    case EngineFailure::run_cancelled: return std::string(cancelled_text(language));
    case EngineFailure::overwrites_source:
        // Paths: the file being worked on, the original that would be lost, the result's path.
        if (values.wording == other_source && p.size() >= 3)
            return german ? "Das Ergebnis von " + p[0] + " würde das Original " + p[1] + " überschreiben: " + p[2]
                          : "The result of " + p[0] + " would overwrite the original " + p[1] + ": " + p[2];
        // The parentheses matter: + binds tighter than ?:, so without them the path would be added
        // to the English text alone. The same holds for the similar returns below.
        if (values.wording == plain && !p.empty())
            return (german ? "Das Original würde überschrieben: " : "The original would be overwritten: ") + p[0];
        break;
    case EngineFailure::result_folder_is_link:
        if (!p.empty())
            return (german ? "Der Ergebnisordner ist eine symbolische Verknüpfung und wird nicht benutzt: "
                           : "The result folder is a symbolic link and is not used: ") +
                   p[0];
        break;
    case EngineFailure::unreadable_format:
        if (!p.empty())
            return (german ? "Das Format dieser Datei kann nicht gelesen werden: "
                           : "The format of this file cannot be read: ") +
                   p[0];
        break;
    case EngineFailure::result_name_taken:
        if (p.size() >= 3)
            return german ? "Das Ergebnis von " + p[0] + " hätte denselben Namen wie das von " + p[1] + ": " + p[2]
                          : "The result of " + p[0] + " would have the same name as that of " + p[1] + ": " + p[2];
        break;
    case EngineFailure::result_name_exists:
        if (p.size() >= 2)
            return german ? "Das Ergebnis von " + p[0] + " würde die vorhandene Datei " + p[1] + " überschreiben"
                          : "The result of " + p[0] + " would overwrite the existing file " + p[1];
        break;
    case EngineFailure::animation_too_long:
        // The frame count comes first, so the sides are n[1] and n[2] and go to sides_text as a
        // list of their own.
        if (n.size() >= 4)
            return german ? "Die Animation ist zu lang: " + std::to_string(n[0]) + " Bilder zu " +
                                sides_text({n[1], n[2]}) + " Pixeln, mehr als " + megapixels_text(n[3]) +
                                " Megapixel zusammen"
                          : "The animation is too long: " + std::to_string(n[0]) + " frames of " +
                                sides_text({n[1], n[2]}) + " pixels, more than " + megapixels_text(n[3]) +
                                " megapixels together";
        break;
    case EngineFailure::animation_damaged:
        return german ? "Die Animation ist beschädigt: sie hat keine Bilder"
                      : "The animation is damaged: it has no frames";
    case EngineFailure::result_not_ours:
        if (p.size() >= 2)
            return german ? "Das Ergebnis von " + p[0] + " würde die Datei " + p[1] +
                                " ersetzen, die dieses Programm nicht geschrieben hat"
                          : "The result of " + p[0] + " would replace " + p[1] + ", which this program did not write";
        break;
    case EngineFailure::not_a_regular_file:
        if (!p.empty())
            return (german ? "Keine gewöhnliche Datei, sondern eine Pipe, ein Gerät oder ein Socket; "
                             "sie wird nicht gelesen: "
                           : "Not a regular file but a pipe, a device or a socket, which is not read: ") +
                   p[0];
        break;
    case EngineFailure::result_too_large:
        // Limit first, then the smallest size reached. With "a.jpg", 2048 and 2049 it reads "The
        // result of a.jpg does not fit in 2048 bytes (2 KB): the smallest it comes to is 2049
        // bytes (3 KB)".
        if (!p.empty() && n.size() >= 2)
            return german ? "Das Ergebnis von " + p[0] + " passt nicht in " + size_text(n[0], language) +
                                ": es wird mindestens " + size_text(n[1], language) + " groß"
                          : "The result of " + p[0] + " does not fit in " + size_text(n[0], language) +
                                ": the smallest it comes to is " + size_text(n[1], language);
        break;
    // Takes the causes that have no detailed text, such as division_by_zero and out_of_memory.
    default: break;
    }
    // This text is English even when German was asked for.
    return make_error_code(failure).message();
}

Error worded(EngineFailure failure, FailureValues values)
{
    // Rendered in a statement of its own, before values is moved from: the order in which
    // arguments are evaluated is unspecified, so inside the call below it could read emptied
    // lists.
    const std::string english = worded_text(failure, values, Language::english);
    return Error(failure, std::move(values), english);
}

}  // namespace

// limit is a number of pixels for the whole picture, not a side length.
Error picture_too_large(std::int64_t width, std::int64_t height, std::int64_t limit)
{
    return worded(EngineFailure::picture_too_large, {plain, {}, {width, height, limit}});
}

Error picture_too_costly(std::int64_t width, std::int64_t height, std::int64_t cost, std::int64_t limit)
{
    return worded(EngineFailure::picture_too_large, {reading_cost, {}, {width, height, cost, limit}});
}

Error result_side_too_long(std::int64_t width, std::int64_t height, std::int64_t max_side)
{
    return worded(EngineFailure::picture_too_large, {result_side, {}, {width, height, max_side}});
}

Error results_too_costly(std::int64_t width, std::int64_t height, std::int64_t cost, std::int64_t limit)
{
    return worded(EngineFailure::picture_too_large, {results_cost, {}, {width, height, cost, limit}});
}

Error fill_too_uneven(std::int64_t width, std::int64_t height, std::int64_t box_width, std::int64_t box_height)
{
    return worded(EngineFailure::picture_too_large, {uneven_fill, {}, {width, height, box_width, box_height}});
}

// Carries no limit, so its message names the sides alone.
Error too_large_to_scale(std::int64_t width, std::int64_t height)
{
    return worded(EngineFailure::picture_too_large, {scaling_sums, {}, {width, height}});
}

// The text for this cause needs no values, so empty ones do.
Error run_cancelled() { return worded(EngineFailure::run_cancelled, {}); }

Error overwrites_source(const std::string& path) { return worded(EngineFailure::overwrites_source, {plain, {path}, {}}); }

Error overwrites_other_source(const std::string& path, const std::string& source, const std::string& result)
{
    return worded(EngineFailure::overwrites_source, {other_source, {path, source, result}, {}});
}

Error result_folder_is_link(const std::string& folder)
{
    return worded(EngineFailure::result_folder_is_link, {plain, {folder}, {}});
}

Error unreadable_format(const std::string& path) { return worded(EngineFailure::unreadable_format, {plain, {path}, {}}); }

Error result_name_exists(const std::string& path, const std::string& result)
{
    return worded(EngineFailure::result_name_exists, {plain, {path, result}, {}});
}

Error result_not_ours(const std::string& path, const std::string& existing)
{
    return worded(EngineFailure::result_not_ours, {plain, {path, existing}, {}});
}

// earlier is the file whose result already has the name, path the one that comes to it second.
Error result_name_taken(const std::string& path, const std::string& earlier, const std::string& result)
{
    return worded(EngineFailure::result_name_taken, {plain, {path, earlier, result}, {}});
}

// Braces refuse the narrowing from unsigned to signed, hence the explicit casts; size_text turns
// the numbers back.
Error result_too_large(const std::string& path, std::uint64_t limit, std::uint64_t smallest)
{
    return worded(EngineFailure::result_too_large,
                  {plain, {path}, {static_cast<std::int64_t>(limit), static_cast<std::int64_t>(smallest)}});
}

Error not_a_regular_file(const std::string& path)
{
    return worded(EngineFailure::not_a_regular_file, {plain, {path}, {}});
}

std::string failure_text(const std::exception& failure, Language language)
{
    // The pointer form yields null for an exception of another type, where a reference cast would
    // throw.
    const auto* error = dynamic_cast<const Error*>(&failure);
    // Null is tested first, as the other tests use the pointer. The category must match because
    // the same integer means something else in another one; such errors, and those with their own
    // text, keep what() whatever the language.
    if (error == nullptr || error->has_own_text() || error->cause().category() != engine_failures())
        return failure.what();
    return worded_text(static_cast<EngineFailure>(error->cause().value()), error->values(), language);
}

Error animation_too_long(std::int64_t frames, std::int64_t width, std::int64_t height, std::int64_t limit)
{
    return worded(EngineFailure::animation_too_long, {plain, {}, {frames, width, height, limit}});
}

Error animation_damaged() { return worded(EngineFailure::animation_damaged, {}); }

}  // namespace fv
