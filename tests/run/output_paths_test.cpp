/*
 * Checks how a source path is split into folder, name and extension, and how the result path is
 * put together in the new folder and prefix modes.
 */
#include "run/output_paths.h"

#include <gtest/gtest.h>

namespace fv {
namespace {

TEST(OutputPaths, PartsOfAPath)
{
    EXPECT_EQ(directory_part("/bilder/urlaub/a.jpg"), "/bilder/urlaub/");
    EXPECT_EQ(file_name_part("/bilder/urlaub/a.jpg"), "a.jpg");
    EXPECT_EQ(extension_part("/bilder/urlaub/a.b.JPEG"), ".JPEG");
    // The dot in ur.laub belongs to a folder and does not count.
    EXPECT_EQ(extension_part("/bilder/ur.laub/noext"), "");
    EXPECT_EQ(extension_part("/bilder/x."), ".");
}

TEST(OutputPaths, NewFolderAndPrefixModes)
{
    Naming settings;
    settings.name_text = "Neu";
    EXPECT_EQ(new_folder_path("/bilder/urlaub/a.jpg", "Neu"), "/bilder/urlaub/Neu");
    EXPECT_EQ(output_path(settings, "", "/bilder/urlaub/a.jpg"), "/bilder/urlaub/Neu/a.jpg");
    // A format name replaces the source's extension; an empty one keeps it.
    EXPECT_EQ(output_path(settings, "jpg", "/bilder/urlaub/a.HEIC"), "/bilder/urlaub/Neu/a.jpg");
    settings.output_mode = OutputMode::prefix;
    settings.name_text = "klein";
    EXPECT_EQ(output_path(settings, "", "/bilder/urlaub/a.jpg"), "/bilder/urlaub/klein_a.jpg");
    // The underscore stays without a prefix.
    settings.name_text = "";
    EXPECT_EQ(output_path(settings, "", "/bilder/urlaub/a.jpg"), "/bilder/urlaub/_a.jpg");
}

}  // namespace
}  // namespace fv
