/*
 * Makes file names in two steps: pieces_of cuts the pattern into text and fields, and
 * expand_name_pattern appends each piece's text or value in order. check_name_pattern runs the
 * same cutting only for its failures, so a pattern it passes meets no unknown field later. The
 * finished name is checked once more, since a field's value can bring in a "/" that the pattern
 * lacks. Failures are thrown as Error, with a code of the category defined here and a text in the
 * caller's language.
 */
#include "run/name_pattern.h"

#include "run/output_paths.h"

#include <vector>

namespace fv {

namespace {

// Fixed English texts for the error category; the throws below build their own, which can quote
// the pattern and follow the language.
std::string failure_text(NamePatternFailure failure)
{
    switch (failure) {
    case NamePatternFailure::empty: return "The name pattern is empty";
    case NamePatternFailure::leaves_folder: return "The name pattern would put results outside their folder";
    case NamePatternFailure::unknown_field: return "The name pattern has an unknown field";
    }
    return "Name pattern error";
}

std::string quoted(std::string_view text)
{
    // Parentheses choose the count-and-character constructor; braces would make a string of the
    // two characters 1 and a quote.
    std::string in_quotes(1, '"');
    in_quotes.append(text);
    return in_quotes += '"';
}

enum class Field { none, name, ext, width, height, size };

// text is a view into the pattern, which must outlive the pieces. For a field it holds the braces
// too, and expansion does not read it.
struct Piece {
    Field field = Field::none;  // none: text as it stands
    std::string_view text;
};

// Matches exactly, so "Name" or an empty name gives none, which pieces_of takes as unknown.
Field field_named(std::string_view name)
{
    if (name == "name")
        return Field::name;
    if (name == "ext")
        return Field::ext;
    if (name == "width")
        return Field::width;
    if (name == "height")
        return Field::height;
    if (name == "size")
        return Field::size;
    return Field::none;
}

// The pattern as text and fields; a "}" outside a field is text.
std::vector<Piece> pieces_of(std::string_view pattern, Language language)
{
    // "{name}-{size}" becomes three pieces: the field name, the text "-" and the field size.
    std::vector<Piece> pieces;
    std::string_view rest = pattern;
    while (!rest.empty()) {
        const auto open = rest.find('{');
        // Without a further "{" open is npos, and substr stops at the end, so the remainder
        // becomes one text piece. As open is not 0 the text is never empty, and the loop moves on.
        if (open != 0) {
            const std::string_view text = rest.substr(0, open);
            pieces.push_back({Field::none, text});
            rest.remove_prefix(text.size());
            continue;
        }
        const auto close = rest.find('}');
        // For "{size}-x" close is 5: whole is the first 6 characters, and the name inside is the 4
        // from index 1. Without a "}" whole is all that remains, so that the failure can quote it.
        const std::string_view whole = rest.substr(0, close == std::string_view::npos ? rest.size() : close + 1);
        const Field field = close == std::string_view::npos ? Field::none : field_named(whole.substr(1, close - 1));
        if (field == Field::none) {
            const bool german = language == Language::german;
            throw Error(NamePatternFailure::unknown_field,
                        (german ? "Das Namensmuster " : "The name pattern ") + quoted(pattern) +
                            (german ? " hat ein unbekanntes Feld " : " has an unknown field ") + quoted(whole) +
                            (german ? "; es kennt {name}, {ext}, {width}, {height} und {size}"
                                    : "; it knows {name}, {ext}, {width}, {height} and {size}"));
        }
        pieces.push_back({field, whole});
        rest.remove_prefix(whole.size());
    }
    return pieces;
}

[[noreturn]] void leaves_folder(std::string_view pattern, Language language)
{
    throw Error(NamePatternFailure::leaves_folder,
                language == Language::german
                    ? "Das Namensmuster " + quoted(pattern) + " würde Ergebnisse außerhalb ihres Ordners ablegen"
                    : "The name pattern " + quoted(pattern) + " would put results outside their folder");
}

}  // namespace

const std::error_category& name_pattern_failures() noexcept
{
    // One object for the whole program, because error codes compare their categories by address.
    static const FailureCategory<NamePatternFailure> category("name pattern", failure_text);
    return category;
}

// Found by argument-dependent lookup when a NamePatternFailure is turned into a std::error_code,
// which the is_error_code_enum specialization in the header allows.
std::error_code make_error_code(NamePatternFailure failure) noexcept
{
    return {static_cast<int>(failure), name_pattern_failures()};
}

std::string default_name_pattern(std::size_t size_count) { return size_count > 1 ? "{name}-{size}" : "{name}"; }

void check_name_pattern(std::string_view pattern, Language language)
{
    if (pattern.empty())
        throw Error(NamePatternFailure::empty,
                    language == Language::german ? "Das Namensmuster ist leer" : "The name pattern is empty");
    // Looks at the pattern before any field is filled in, so "{name}/x" is refused here, while a
    // "/" inside a value is met only in expand_name_pattern.
    if (!is_plain_name(pattern))
        leaves_folder(pattern, language);
    pieces_of(pattern, language);
}

void check_size_label(std::string_view label, Language language)
{
    // Only "/" is refused: a label of ".." does no harm in "{name}-{size}", and
    // expand_name_pattern refuses it where it would be the whole name.
    if (label.find('/') != std::string_view::npos)
        throw Error(NamePatternFailure::leaves_folder,
                    language == Language::german
                        ? "Der Größenname " + quoted(label) + " kann nicht Teil eines Dateinamens sein (\"/\")"
                        : "The size name " + quoted(label) + " cannot be part of a file name (\"/\")");
}

bool names_result_size(std::string_view pattern)
{
    // A plain search is enough for a checked pattern: there a "{" always starts a known field, so
    // this text cannot be anything else.
    return pattern.find("{width}") != std::string_view::npos || pattern.find("{height}") != std::string_view::npos;
}

std::string name_without_extension(const std::string& path)
{
    std::string name = file_name_part(path);
    // Cuts the last extension only: "a.b.jpg" gives "a.b".
    name.resize(name.size() - extension_part(name).size());
    return name;
}

std::string expand_name_pattern(std::string_view pattern, const NameFields& fields, Language language)
{
    check_name_pattern(pattern, language);
    std::string result;
    bool has_extension = false;
    for (const Piece& piece : pieces_of(pattern, language)) {
        switch (piece.field) {
        case Field::none: result.append(piece.text); break;
        case Field::name: result += fields.name; break;
        case Field::ext:
            result += fields.ext;
            has_extension = true;
            break;
        case Field::width: result += std::to_string(fields.width); break;
        case Field::height: result += std::to_string(fields.height); break;
        case Field::size: result += fields.size; break;
        }
    }
    // "{name}-{size}" with IMG_1, 1080x1080fill and jpg gives "IMG_1-1080x1080fill.jpg". An empty
    // extension adds no dot either.
    if (!has_extension && !fields.ext.empty())
        result += "." + fields.ext;
    // The pattern was fine, but its values may not be: "{ext}" without an extension gives nothing,
    // and "{size}" with the label "a/b" gives a path.
    if (result.empty() || !is_plain_name(result)) {
        const bool german = language == Language::german;
        throw Error(result.empty() ? NamePatternFailure::empty : NamePatternFailure::leaves_folder,
                    (german ? "Das Namensmuster " : "The name pattern ") + quoted(pattern) +
                        (german ? " ergibt keinen Dateinamen im Ordner: " : " gives no file name inside the folder: ") +
                        quoted(result));
    }
    return result;
}

}  // namespace fv
