/*
 * Pins down the string work that turns a source path into a result path: cutting a path into
 * parts, the three ways of naming a result, the common folder of several sources and the path
 * below it. Each expected value is written out as a literal, and no test creates a file or folder.
 * The tests share no state, but within one test the same settings object is changed step by step,
 * so the order of its lines matters.
 */
#include "run/output_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fv {
namespace {

TEST(OutputPaths, PartsOfAPath)
{
    EXPECT_EQ(directory_part("/bilder/urlaub/a.jpg"), "/bilder/urlaub/");
    EXPECT_EQ(file_name_part("/bilder/urlaub/a.jpg"), "a.jpg");
    // Only the last dot of the file name counts, and the case is kept. A dot in a folder's name
    // starts no extension, while a name that ends in a dot has the extension ".".
    EXPECT_EQ(extension_part("/bilder/urlaub/a.b.JPEG"), ".JPEG");
    EXPECT_EQ(extension_part("/bilder/ur.laub/noext"), "");
    EXPECT_EQ(extension_part("/bilder/x."), ".");
}

TEST(OutputPaths, NewFolderAndPrefixModes)
{
    Naming settings;
    settings.name_text = "Neu";
    EXPECT_EQ(new_folder_path("/bilder/urlaub/a.jpg", "Neu"), "/bilder/urlaub/Neu");
    EXPECT_EQ(output_path(settings, "", "/bilder/urlaub/a.jpg"), "/bilder/urlaub/Neu/a.jpg");
    // An empty second argument keeps the source's own extension; "jpg" replaces .HEIC.
    EXPECT_EQ(output_path(settings, "jpg", "/bilder/urlaub/a.HEIC"), "/bilder/urlaub/Neu/a.jpg");
    settings.output_mode = OutputMode::prefix;
    settings.name_text = "klein";
    EXPECT_EQ(output_path(settings, "", "/bilder/urlaub/a.jpg"), "/bilder/urlaub/klein_a.jpg");
    // An empty prefix still puts the underscore in front, so the result never has its source's
    // name.
    settings.name_text = "";
    EXPECT_EQ(output_path(settings, "", "/bilder/urlaub/a.jpg"), "/bilder/urlaub/_a.jpg");
}

TEST(OutputPaths, CommonFolderOfTheSources)
{
    const struct {
        std::vector<std::string> folders;
        std::string common;
    } cases[] = {
        {{"/bilder/"}, "/bilder/"},
        {{"/bilder"}, "/bilder/"},
        {{"/bilder/urlaub/", "/bilder/zuhause/tag 1"}, "/bilder/"},
        // A folder is not held by another whose name merely begins like it.
        {{"/bilder/urlaub", "/bilder/urlaub2"}, "/bilder/"},
        {{"/bilder/./urlaub/../urlaub/", "/bilder/urlaub/x/"}, "/bilder/urlaub/"},
        {{"/a/", "/b/"}, "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(common_folder(c.folders), c.common) << c.folders.front();
    // No sources give an empty string, not the root that unrelated folders share.
    EXPECT_EQ(common_folder(std::vector<std::string>{}), "");
}

TEST(OutputPaths, OutputFolderKeepsTheTree)
{
    Naming naming;
    naming.output_mode = OutputMode::output_folder;
    naming.output_folder = "/home/u/klein";
    naming.source_base = "/home/u/Bilder/";
    EXPECT_EQ(output_path(naming, "", "/home/u/Bilder/Urlaub/Tag 1/IMG_1.jpg"), "/home/u/klein/Urlaub/Tag 1/IMG_1.jpg");
    EXPECT_EQ(output_path(naming, "webp", "/home/u/Bilder/a.HEIC"), "/home/u/klein/a.webp");
    EXPECT_EQ(result_folder_path(naming, "/home/u/Bilder/Urlaub/a.jpg"), "/home/u/klein/Urlaub/");
    naming.name_pattern = "{name}-{size}";
    // The label "50%" fills {size}, and the source's extension is added because the pattern names
    // none.
    EXPECT_EQ(output_path(naming, "", "/home/u/Bilder/x/a.jpg", {"50%", {}}), "/home/u/klein/x/a-50%.jpg");
    // The folder name of the other modes plays no part.
    naming.name_text = "..";
    naming.name_pattern.clear();
    EXPECT_EQ(output_path(naming, "", "/home/u/Bilder/a.jpg"), "/home/u/klein/a.jpg");
}

TEST(OutputPaths, PathBelowTheBase)
{
    EXPECT_EQ(path_below("/b/", "/b/x/y.jpg"), "x/y.jpg");
    EXPECT_EQ(path_below("/b/", "/b/./x/../y.jpg"), "y.jpg");
    // Outside the base only the name is kept, never a way up.
    EXPECT_EQ(path_below("/b/x/", "/b/y.jpg"), "y.jpg");
}

}  // namespace
}  // namespace fv
