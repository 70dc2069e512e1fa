/*
 * Checks the sentences failure_text makes of a failure in English and German. The first test takes
 * errors from the functions that build them with values, such as sizes and paths, and expects
 * those values in a sentence of either language. The second takes failures that have one text for
 * both: a text of their own, a cause without usable values, or an exception of another type. Both
 * run through a table, and both pass failures through an exception_ptr, so that what is worded is
 * a caught exception.
 */
#include "messages/failures.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace fv {
namespace {

TEST(FailureText, EachFailureIsWordedInTheFacesLanguage)
{
    // The cause stands beside the texts because it does not settle the wording: six of the
    // builders below share picture_too_large and two share overwrites_source, each with a sentence
    // of its own.
    struct Case {
        Error failure;
        EngineFailure cause;
        const char* english;
        const char* german;
    };
    // The numbers sit at the edges of the rounding. A cost of 3,000,001 pixels reads as 4
    // megapixels against a limit of 3, since rounding down would give "3, more than 3". A limit of
    // 1 byte takes the singular, while 2048 bytes take the plural and add 2 KB, counted at 1024
    // bytes each. Sides above a thousand million are written out in full, without grouping. Paths
    // appear in the sentence's order, which can differ from the order of the arguments:
    // overwrites_other_source gives the result's path last in both languages.
    const Case cases[] = {
        {picture_too_large(1001, 1000, 1'000'000), EngineFailure::picture_too_large,
         "The picture is too large: 1001 x 1000 pixels, more than 1 megapixels",
         "Das Bild ist zu groß: 1001 x 1000 Pixel, mehr als 1 Megapixel"},
        {picture_too_costly(1000, 1000, 3'000'001, 3'000'000), EngineFailure::picture_too_large,
         "The picture is too large: 1000 x 1000 pixels, whose reading takes the memory of 4 megapixels, more than 3 "
         "megapixels",
         "Das Bild ist zu groß: 1000 x 1000 Pixel, deren Lesen den Speicher von 4 Megapixeln braucht, mehr als 3 "
         "Megapixel"},
        {result_side_too_long(501, 5, 500), EngineFailure::picture_too_large,
         "The result is too large: 501 x 5 pixels, more than 500 pixels a side",
         "Das Ergebnis ist zu groß: 501 x 5 Pixel, mehr als 500 Pixel je Seite"},
        {results_too_costly(100, 80, 1'200'000'000, 400'000'000), EngineFailure::picture_too_large,
         "The results are too large: with the picture of 100 x 80 pixels they take the memory of 1200 megapixels, "
         "more than 400 megapixels",
         "Die Ergebnisse sind zu groß: mit dem Bild von 100 x 80 Pixeln brauchen sie den Speicher von 1200 "
         "Megapixeln, mehr als 400 Megapixel"},
        {fill_too_uneven(1, 70000, 32768, 32768), EngineFailure::picture_too_large,
         "The picture cannot fill 32768 x 32768: at 1 x 70000 pixels its sides are too unequal",
         "Das Bild kann 32768 x 32768 nicht füllen: mit 1 x 70000 Pixeln sind seine Seiten zu ungleich"},
        {run_cancelled(), EngineFailure::run_cancelled, "The run was cancelled. Images already resized are kept.",
         "Der Vorgang wurde abgebrochen. Bereits verkleinerte Fotos bleiben erhalten."},
        {overwrites_source("/f/Neu/a.png"), EngineFailure::overwrites_source,
         "The original would be overwritten: /f/Neu/a.png", "Das Original würde überschrieben: /f/Neu/a.png"},
        {overwrites_other_source("/f/a.png", "/g/a.png", "/f/Neu/a.png"), EngineFailure::overwrites_source,
         "The result of /f/a.png would overwrite the original /g/a.png: /f/Neu/a.png",
         "Das Ergebnis von /f/a.png würde das Original /g/a.png überschreiben: /f/Neu/a.png"},
        {result_folder_is_link("/f/Neu"), EngineFailure::result_folder_is_link,
         "The result folder is a symbolic link and is not used: /f/Neu",
         "Der Ergebnisordner ist eine symbolische Verknüpfung und wird nicht benutzt: /f/Neu"},
        {unreadable_format("/f/a.tga"), EngineFailure::unreadable_format,
         "The format of this file cannot be read: /f/a.tga",
         "Das Format dieser Datei kann nicht gelesen werden: /f/a.tga"},
        {result_name_taken("/f/a.png", "/f/a.jpg", "/f/Neu/a.jpg"), EngineFailure::result_name_taken,
         "The result of /f/a.png would have the same name as that of /f/a.jpg: /f/Neu/a.jpg",
         "Das Ergebnis von /f/a.png hätte denselben Namen wie das von /f/a.jpg: /f/Neu/a.jpg"},
        {result_name_exists("/f/a.jpg", "/f/a.png"), EngineFailure::result_name_exists,
         "The result of /f/a.jpg would overwrite the existing file /f/a.png",
         "Das Ergebnis von /f/a.jpg würde die vorhandene Datei /f/a.png überschreiben"},
        {result_not_ours("/f/IMG.jpg", "/f/Neu/IMG.jpg"), EngineFailure::result_not_ours,
         "The result of /f/IMG.jpg would replace /f/Neu/IMG.jpg, which this program did not write",
         "Das Ergebnis von /f/IMG.jpg würde die Datei /f/Neu/IMG.jpg ersetzen, die dieses Programm nicht geschrieben "
         "hat"},
        {result_too_large("/f/a.png", 1, 2048), EngineFailure::result_too_large,
         "The result of /f/a.png does not fit in 1 byte: the smallest it comes to is 2048 bytes (2 KB)",
         "Das Ergebnis von /f/a.png passt nicht in 1 Byte: es wird mindestens 2048 Bytes (2 KB) groß"},
        {too_large_to_scale(1000000007, 1000000009), EngineFailure::picture_too_large,
         "The picture is too large to scale: 1000000007 x 1000000009 pixels",
         "Das Bild ist zu groß, um es zu skalieren: 1000000007 x 1000000009 Pixel"},
        {not_a_regular_file("/f/pipe.jpg"), EngineFailure::not_a_regular_file,
         "Not a regular file but a pipe, a device or a socket, which is not read: /f/pipe.jpg",
         "Keine gewöhnliche Datei, sondern eine Pipe, ein Gerät oder ein Socket; sie wird nicht gelesen: /f/pipe.jpg"},
    };
    for (const Case& c : cases) {
        // The cases have no name, so the English sentence tells which one failed.
        SCOPED_TRACE(c.english);
        EXPECT_EQ(c.failure.cause(), make_error_code(c.cause));
        // The language is an argument of each call, so one and the same error has to give both
        // texts.
        EXPECT_EQ(failure_text(c.failure, Language::english), c.english);
        EXPECT_EQ(failure_text(c.failure, Language::german), c.german);
        // Logs read English.
        EXPECT_STREQ(c.failure.what(), c.english);
        // A copy, as the run hands failures from thread to thread, keeps its values.
        try {
            // make_exception_ptr copies the error, and the handler sees that copy, not the table's
            // entry.
            std::rethrow_exception(std::make_exception_ptr(c.failure));
        } catch (const Error& copy) {
            // German is the telling check: what() holds the English sentence, so a copy that had
            // kept its text but lost its values could not give this one.
            EXPECT_EQ(failure_text(copy, Language::german), c.german);
        }
    }
}

TEST(FailureText, OwnTextsAndOtherFailuresReadAlikeInEveryLanguage)
{
    // An exception_ptr lets one table hold fv::Error beside a standard exception. There is a
    // single text, as both languages are expected to give it.
    struct Case {
        const char* name;
        std::exception_ptr failure;
        const char* text;
    };
    // The order of choice shows in the cases. A text given without values is used as it is, even
    // where the cause has sentences of its own. Without text or values the cause's general
    // sentence is read. With too few values it is that general sentence too: neither the lone path
    // "/f" nor the text "x" shows up, and no sentence is left half filled.
    const Case cases[] = {
        {"a library's text", std::make_exception_ptr(Error(IoFailure::cannot_open, cannot_open_file_text("/f/a.png"))),
         "Cannot open file /f/a.png"},
        // An engine cause with a text of its own keeps it.
        {"own text", std::make_exception_ptr(Error(EngineFailure::picture_too_large, "The picture is too large to scale")),
         "The picture is too large to scale"},
        {"a cause that names nothing", std::make_exception_ptr(Error(EngineFailure::division_by_zero)),
         "Division by zero"},
        // A cause whose text names values it was not given reads as its cause.
        {"values missing", std::make_exception_ptr(Error(EngineFailure::result_name_taken)),
         "The result would replace the result of another file"},
        {"values short", std::make_exception_ptr(Error(EngineFailure::overwrites_source, FailureValues{1, {"/f"}, {}}, "x")),
         "The original would be overwritten"},
        {"not an fv::Error", std::make_exception_ptr(std::runtime_error("stopped")), "stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Caught by reference to the base class, the failure keeps its real type, which
            // failure_text needs to tell an fv::Error from another exception; catching by value
            // would cut it down to the base.
            std::rethrow_exception(c.failure);
        } catch (const std::exception& failure) {
            EXPECT_EQ(failure_text(failure, Language::english), c.text);
            // The German call gives the English words here, even for a bare cause such as
            // division_by_zero.
            EXPECT_EQ(failure_text(failure, Language::german), c.text);
        }
    }
}

}  // namespace
}  // namespace fv
