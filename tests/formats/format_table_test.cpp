// The format table against itself and against the lists that are written
// out by hand elsewhere: the help text, the manual page, the shell
// completion and the desktop files.
#include "cli/options.h"
#include "formats/format_table.h"
#include "run/file_collection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fv {
namespace {

// Rebuilds the expected lists from format_table() in table order and searches for them as whole
// substrings, so a missing or reordered entry fails just as a misspelt one does. Hand-written
// files are read by source_file from below FV_SOURCE_DIR; the program's own help comes from
// cli::help_text. Before a search, one_line undoes line wrapping and without_remarks drops
// bracketed notes, while listed joins names or captions with the separators of the text at hand.
// The first test checks the table's own rules, such as unique names and extensions, without
// looking at any of those texts.
std::string source_file(const std::string& name)
{
    std::ifstream file(std::string(FV_SOURCE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs of blanks and line ends as one space, so that a list reads the same however it is wrapped.
std::string one_line(const std::string& text)
{
    // Blanks at the start vanish, but a run at the end stays as one space: "\n a\n  b\n" becomes
    // "a b ".
    std::string line;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t';
        if (!blank)
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    return line;
}

// The names of rows, parted by separator, the last one by last.
std::string listed(const std::vector<std::size_t>& rows, const char* separator, const char* last,
                   bool captions = false)
{
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The separator goes in front of a name, so the first has none and the final one gets
        // last: three rows read "a, b or c", two read "a or b".
        if (i > 0)
            text += i + 1 < rows.size() ? separator : last;
        const FormatRow& row = format_table()[rows[i]];
        text += captions ? plain_caption(row) : std::string(row.name);
    }
    return text;
}

// The text without remarks in brackets: "heic (HEIC and HEIF), avif" reads "heic, avif".
std::string without_remarks(const std::string& text)
{
    std::string plain;
    int depth = 0;
    for (const char c : text) {
        // depth++ runs at every opening bracket, even where the rest of the condition fails, so a
        // nested or unspaced bracket finds depth above 0 in the last branch and is dropped too. A
        // closing bracket without an opening one is kept as plain text.
        if (c == '(' && depth++ == 0 && plain.ends_with(' '))
            plain.pop_back();
        else if (c == ')' && depth > 0)
            --depth;
        else if (depth == 0)
            plain += c;
    }
    return plain;
}

// Indices in table order, for the lists that name readable formats as well; result_formats gives
// the narrower choice.
std::vector<std::size_t> every_row()
{
    std::vector<std::size_t> rows(format_table().size());
    for (std::size_t row = 0; row < rows.size(); ++row)
        rows[row] = row;
    return rows;
}

// Row by row, and within a row in its own order. The desktop files have to follow that order, as
// they are compared as one string.
std::vector<std::string> mime_types()
{
    std::vector<std::string> types;
    for (const FormatRow& row : format_table())
        types.insert(types.end(), row.mime_types.begin(), row.mime_types.end());
    return types;
}

TEST(FormatTable, EveryNameExtensionAndPlaceIsOnce)
{
    const FormatTable& table = format_table();
    ASSERT_LE(table.size(), max_formats);
    // Names and aliases share one set, so an alias may not equal another format's name. Extensions
    // have their own, since an extension may well equal a name.
    std::set<std::string_view> names, extensions, items;
    std::set<int> places;
    for (std::size_t row = 0; row < table.size(); ++row) {
        const FormatRow& format = table[row];
        SCOPED_TRACE(format.name);
        EXPECT_TRUE(names.insert(format.name).second);
        for (const std::string_view alias : format.aliases)
            EXPECT_TRUE(names.insert(alias).second);
        for (const std::string_view extension : format.extensions)
            EXPECT_TRUE(extensions.insert(extension).second);
        EXPECT_TRUE(format.create && format.looks_like);
        EXPECT_FALSE(format.mime_types.empty());
        EXPECT_FALSE(format.type_box.empty());
        // A result is named by its format's name and read back by the same row.
        EXPECT_EQ(codec_for_path(table, "a." + std::string(format.name)), row);
        // Places and menu items need to be unique among written formats alone; a format that is
        // just read is not asked for either.
        if (format.holds.written) {
            EXPECT_TRUE(format.holds.lossy || format.holds.lossless);
            EXPECT_TRUE(places.insert(format.save_as_place).second);
            EXPECT_TRUE(items.insert(format.save_as_item).second);
        }
    }
    EXPECT_EQ(format_named(table, "jpeg"), format_named(table, "jpg"));
    EXPECT_EQ(format_named(table, "hif"), format_named(table, "heic"));
    // With false as third argument the alias "hif" is not found, though the line above finds it.
    EXPECT_FALSE(format_named(table, "hif", false));
    // The shell completion offers "all" beside the names, so no format may be called that.
    EXPECT_FALSE(format_named(table, "all"));
}

TEST(FormatTable, TheHelpTextListsTheTablesFormats)
{
    const std::vector<std::size_t> written = result_formats(format_table());
    std::vector<std::size_t> alpha, flat;
    // Splits the written formats by alpha support, keeping table order in both halves; the texts
    // name the halves in separate sentences.
    for (const std::size_t row : written)
        (format_table()[row].holds.alpha ? alpha : flat).push_back(row);
    const std::string types = listed(every_row(), ", ", ", ");
    struct Case {
        std::string text;
        std::string to;
        std::string types;  // the formats, each maybe followed by a remark in brackets
        std::string alpha;
        std::string flat;
    };
    const Case cases[] = {
        {one_line(cli::help_text(Language::english)), "write every result as " + listed(written, ", ", " or "),
         "a comma list of ", "(" + listed(alpha, ", ", ", ", true) + ")",
         listed(flat, ", ", " and ", true) + " results"},
        {one_line(cli::help_text(Language::german)), "jedes Ergebnis als " + listed(written, ", ", " oder "),
         "eine Komma-Liste aus ", "(" + listed(alpha, ", ", ", ", true) + ")",
         listed(flat, ", ", " und ", true) + " werden"},
        {one_line(source_file("src/cli/verkleinern.1")), "write every result as " + listed(written, ", ", " or "),
         "a comma list of ", "(" + listed(alpha, ", ", ", ", true) + ")",
         listed(flat, ", ", " and ", true) + " results"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(c.text.find(c.to), std::string::npos) << c.to;
        EXPECT_NE(c.text.find(c.alpha), std::string::npos) << c.alpha;
        EXPECT_NE(c.text.find(c.flat), std::string::npos) << c.flat;
        // Remarks are stripped from the text after the introducing words, so brackets earlier in
        // the help cannot upset the depth count.
        const std::size_t at = c.text.find(c.types);
        // Has to stop the test here: npos plus the length of c.types would wrap round to a small,
        // valid position and compare unrelated text.
        ASSERT_NE(at, std::string::npos) << c.types;
        EXPECT_TRUE(without_remarks(c.text.substr(at + c.types.size())).starts_with(types)) << c.text.substr(at);
    }
}

TEST(FormatTable, TheShellCompletionOffersTheTablesNames)
{
    const std::string script = source_file("src/cli/verkleinern.bash-completion");
    // The quotes on both sides belong to the pattern, so an extra name at either end of the
    // script's list fails too.
    EXPECT_NE(script.find("-W '" + listed(result_formats(format_table()), " ", " ") + "'"), std::string::npos);
    EXPECT_NE(script.find("-W 'all " + listed(every_row(), " ", " ") + "'"), std::string::npos);
}

TEST(FormatTable, TheDesktopFilesNameTheTablesMimeTypes)
{
    std::string joined;
    // The last type gets its semicolon as well, which lets "inode/directory;" follow directly for
    // the entries that also accept folders.
    for (const std::string& type : mime_types())
        joined += type + ";";
    struct Case {
        const char* file;
        std::string line;
    };
    // The line ends around each entry pin down the whole line, so a type added at its end is
    // noticed.
    const Case cases[] = {
        {"src/ui/example.fotos_verkleinern.FotosVerkleinern.desktop", "\nMimeType=" + joined + "\n"},
        {"packaging/fotos-verkleinern-servicemenu.desktop", "\nMimeType=" + joined + "inode/directory;\n"},
        {"packaging/fotos-verkleinern.nemo_action", "\nMimetypes=" + joined + "inode/directory;\n"},
        {"packaging/fotos-verkleinern-percent50.nemo_action", "\nMimetypes=" + joined + "inode/directory;\n"},
        {"packaging/fotos-verkleinern-width1920.nemo_action", "\nMimetypes=" + joined + "inode/directory;\n"},
    };
    for (const Case& c : cases)
        EXPECT_NE(source_file(c.file).find(c.line), std::string::npos) << c.file;

    // Each element is followed by one space, the last included, which matches elements on lines of
    // their own once one_line has joined them.
    std::string provided;
    for (const std::string& type : mime_types())
        provided += "<mediatype>" + type + "</mediatype> ";
    EXPECT_NE(one_line(source_file("packaging/example.fotos_verkleinern.FotosVerkleinern.metainfo.xml")).find(provided),
              std::string::npos);
}

}  // namespace
}  // namespace fv
