/*
 * Checks how a pattern with fields in braces turns into the name of a result file. Tables of cases
 * run through check_name_pattern, which judges a pattern before there are any values to fill in,
 * and expand_name_pattern, which fills one in; both have to agree on what is refused. Refusals
 * arrive as thrown Errors, and expansion_failure turns them into values so that cause and message
 * can be compared. The last two tests cover the default patterns for one or more sizes and the way
 * a source path is cut down to its name.
 */
#include "run/name_pattern.h"

#include "run/size_geometry.h"

#include <gtest/gtest.h>

#include <optional>

namespace fv {
namespace {

// The label 1920x1920 differs from the width and height of 1920 and 1440, so an expected name
// shows which of these fields was filled in.
NameFields photo() { return {"IMG_1", "jpg", 1920, 1440, "1920x1920"}; }

NameFields with(std::string name, std::string ext, std::string size = "1920x1920")
{
    return {std::move(name), std::move(ext), 1920, 1440, std::move(size)};
}

// Gives nullopt when the pattern expands, so a caller has to assert on the result before reading
// it. Exceptions other than Error pass through to the test.
std::optional<Error> expansion_failure(std::string_view pattern, const NameFields& fields, Language language)
{
    try {
        expand_name_pattern(pattern, fields, language);
    } catch (const Error& failure) {
        return failure;
    }
    return std::nullopt;
}

TEST(NamePattern, FieldsAreFilledAndTheExtensionFollows)
{
    struct Case {
        const char* pattern;
        NameFields fields;
        const char* expected;
    };
    // The extension is appended with its dot only if the pattern has no {ext}: "{name}" gives
    // IMG_1.jpg, while "{ext}-{name}" stays jpg-IMG_1. An empty extension brings no dot, so
    // "photo" stays "photo".
    const Case cases[] = {
        {"{name}", photo(), "IMG_1.jpg"},
        {"{name}-{size}", photo(), "IMG_1-1920x1920.jpg"},
        {"{name}_{width}x{height}", photo(), "IMG_1_1920x1440.jpg"},
        {"klein-{name}", photo(), "klein-IMG_1.jpg"},
        {"Urlaub", photo(), "Urlaub.jpg"},
        {"{size}{size}", photo(), "1920x19201920x1920.jpg"},
        // A pattern that places the extension itself gets it once, where it put it.
        {"{name}.{ext}", photo(), "IMG_1.jpg"},
        {"{ext}-{name}", photo(), "jpg-IMG_1"},
        {"{name}.{ext}", with("IMG_1", "JPG"), "IMG_1.JPG"},
        // Text that only looks special stays text.
        {"{name}}", photo(), "IMG_1}.jpg"},
        {"{name}..{size}", photo(), "IMG_1..1920x1920.jpg"},
        {"..{name}", photo(), "..IMG_1.jpg"},
        {"Größe {size}", with("Straße", "png", "Vorschau"), "Größe Vorschau.png"},
        // A source without extension, and one that is nothing but one.
        {"{name}", with("photo", ""), "photo"},
        {"{name}", with("", "jpg"), ".jpg"},
        {"{name}.{ext}", with("", "jpg"), ".jpg"},
    };
    for (const Case& c : cases) {
        EXPECT_NO_THROW(check_name_pattern(c.pattern, Language::english)) << c.pattern;
        EXPECT_EQ(expand_name_pattern(c.pattern, c.fields, Language::english), c.expected) << c.pattern;
    }
}

TEST(NamePattern, APatternThatCouldLeaveTheFolderOrIsNotUnderstoodIsRefusedAtStart)
{
    struct Case {
        const char* pattern;
        NamePatternFailure cause;
    };
    // A slash is refused wherever it stands, but dots only when they are the whole pattern: ".."
    // fails here, "..{name}" passes above. Field names must match exactly, including case and
    // blanks, and an opening brace begins a field even at the very end.
    const Case cases[] = {
        {"", NamePatternFailure::empty},
        {"/", NamePatternFailure::leaves_folder},
        {"a/{name}", NamePatternFailure::leaves_folder},
        {"../{name}", NamePatternFailure::leaves_folder},
        {"{name}/", NamePatternFailure::leaves_folder},
        {"/tmp/{name}", NamePatternFailure::leaves_folder},
        {".", NamePatternFailure::leaves_folder},
        {"..", NamePatternFailure::leaves_folder},
        {"{nam}", NamePatternFailure::unknown_field},
        {"{Name}", NamePatternFailure::unknown_field},
        {"{ name}", NamePatternFailure::unknown_field},
        {"{}", NamePatternFailure::unknown_field},
        {"{name", NamePatternFailure::unknown_field},
        {"{name}{", NamePatternFailure::unknown_field},
        {"{{name}}", NamePatternFailure::unknown_field},
        {"{name}-{percent}", NamePatternFailure::unknown_field},
    };
    for (const Case& c : cases) {
        for (const Language language : {Language::english, Language::german}) {
            try {
                check_name_pattern(c.pattern, language);
                // Reached only if the check did not throw; without this line an accepted pattern
                // would pass unnoticed.
                ADD_FAILURE() << "accepted: " << c.pattern;
            } catch (const Error& failure) {
                EXPECT_EQ(failure.cause(), c.cause) << c.pattern;
            }
            // The expansion must refuse for the same cause on its own, whether or not the pattern
            // was checked before.
            const std::optional<Error> failure = expansion_failure(c.pattern, photo(), language);
            ASSERT_TRUE(failure) << c.pattern;
            EXPECT_EQ(failure->cause(), c.cause) << c.pattern;
        }
    }
}

TEST(NamePattern, RefusalsQuoteThePatternInBothLanguages)
{
    struct Case {
        const char* pattern;
        NameFields fields;
        Language language;
        const char* message;
    };
    // A field that is never closed is quoted up to the end of the pattern: "x-{name" reports
    // "{name". In the last three cases the pattern is well formed and the filled-in name is
    // refused: the size "a/b" turns "{name}-{size}" into "IMG_1-a/b.jpg".
    const Case cases[] = {
        {"", photo(), Language::english, "The name pattern is empty"},
        {"", photo(), Language::german, "Das Namensmuster ist leer"},
        {"../{name}", photo(), Language::english, "The name pattern \"../{name}\" would put results outside their folder"},
        {"../{name}", photo(), Language::german,
         "Das Namensmuster \"../{name}\" würde Ergebnisse außerhalb ihres Ordners ablegen"},
        {"{name}-{with}", photo(), Language::english,
         "The name pattern \"{name}-{with}\" has an unknown field \"{with}\"; it knows {name}, {ext}, {width}, {height} "
         "and {size}"},
        {"{name}-{with}", photo(), Language::german,
         "Das Namensmuster \"{name}-{with}\" hat ein unbekanntes Feld \"{with}\"; es kennt {name}, {ext}, {width}, "
         "{height} und {size}"},
        {"x-{name", photo(), Language::english,
         "The name pattern \"x-{name\" has an unknown field \"{name\"; it knows {name}, {ext}, {width}, {height} and "
         "{size}"},
        // A named size of the window's whose label would lead elsewhere.
        {"{name}-{size}", with("IMG_1", "jpg", "a/b"), Language::english,
         "The name pattern \"{name}-{size}\" gives no file name inside the folder: \"IMG_1-a/b.jpg\""},
        {"{size}", with("IMG_1", "", ".."), Language::german,
         "Das Namensmuster \"{size}\" ergibt keinen Dateinamen im Ordner: \"..\""},
        {"{ext}", with("IMG_1", ""), Language::english,
         "The name pattern \"{ext}\" gives no file name inside the folder: \"\""},
    };
    for (const Case& c : cases) {
        const std::optional<Error> failure = expansion_failure(c.pattern, c.fields, c.language);
        ASSERT_TRUE(failure) << c.pattern;
        EXPECT_STREQ(failure->what(), c.message);
    }
}

TEST(NamePattern, SeveralSizesGetNamesOfTheirOwnByDefault)
{
    EXPECT_EQ(default_name_pattern(1), "{name}");
    EXPECT_EQ(default_name_pattern(2), "{name}-{size}");
    EXPECT_EQ(default_name_pattern(5), "{name}-{size}");
    // Goes the whole way from a geometry text to a file name. The path supplies only the name; the
    // extension stays the "jpg" of photo().
    const auto name_for = [](const char* geometry, std::size_t sizes) {
        NameFields fields = photo();
        fields.name = name_without_extension("/Bilder/photo.jpg");
        fields.size = size_label(parse_size_geometry(geometry, Language::english));
        return expand_name_pattern(default_name_pattern(sizes), fields, Language::english);
    };
    EXPECT_EQ(name_for("1080x1080^", 1), "photo.jpg");
    // The signs ^, % and ! turn into the words fill, pct and exact, which keeps sizes with equal
    // numbers apart.
    EXPECT_EQ(name_for("1080x1080^", 3), "photo-1080x1080fill.jpg");
    EXPECT_EQ(name_for("1920x1920", 3), "photo-1920x1920.jpg");
    EXPECT_EQ(name_for("25%", 3), "photo-25pct.jpg");
    EXPECT_EQ(name_for("640x480!", 3), "photo-640x480exact.jpg");
}

TEST(NamePattern, TheSourceNameLosesOnlyItsLastExtension)
{
    struct Case {
        const char* path;
        const char* name;
    };
    // Only a dot in the last part of the path counts, so "/a.b/photo" stays "photo". A leading dot
    // begins an extension too, which leaves "/a/.jpg" with an empty name.
    for (const Case c : {Case{"/a/IMG_1.HEIC", "IMG_1"}, Case{"IMG_1.jpg", "IMG_1"}, Case{"/a/archive.tar.jpg", "archive.tar"},
                         Case{"/a.b/photo", "photo"}, Case{"/a/.jpg", ""}, Case{"/a/photo.", "photo"}}) {
        EXPECT_EQ(name_without_extension(c.path), c.name) << c.path;
    }
}

}  // namespace
}  // namespace fv
