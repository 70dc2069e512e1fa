/*
 * Checks how a folder is turned into a list of picture files. collection_masks makes file name
 * masks from a format table and a selection of its rows, and DateiSuche walks the folder and lists
 * the files that match, each with the table row of its codec. The tests build small trees of empty
 * files in a temporary folder and compare whole lists, so unwanted, missing and misplaced entries
 * all show. Where order is not the point, the list is sorted first.
 */
#include "run/file_collection.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fv {
namespace {

using test::TempDir;

// The files are empty, as the search goes by name and kind of file and not by content. Names such
// as x/y/e.gif are passed without making their folders first, so write_file is relied on to create
// them.
void touch(const TempDir& dir, const std::string& name) { test::write_file(dir.path() / name, {}); }

// The rows of a table of every type; the collection needs only their extensions.
const FormatTable& every_type()
{
    // Static, so that the returned reference stays valid. The tests refer to rows by position,
    // from 0 for jpg to 3 for bmp, so a row inserted in between would shift the expected numbers.
    static const FormatTable table{
        {.name = "jpg", .extensions = {".jpg", ".jpeg"}},
        {.name = "png", .extensions = {".png"}},
        {.name = "gif", .extensions = {".gif"}},
        {.name = "bmp", .extensions = {".bmp"}},
    };
    return table;
}

// Only the types of these rows.
TypeSelection only(std::initializer_list<std::size_t> rows)
{
    TypeSelection types;
    // A default selection stands for all types, so the flag has to be cleared before rows are
    // chosen. That makes only({}) an empty selection rather than a full one.
    types.all = false;
    for (const std::size_t row : rows)
        types.choose(row);
    return types;
}

using Paths = std::vector<std::string>;

FileList collect_entries(const TempDir& dir, bool subfolders, TypeSelection types = {})
{
    FileList files;
    DateiSuche(dir.folder(), subfolders, collection_masks(every_type(), types), files);
    return files;
}

// Drops the codec rows but keeps the order of the search, so comparing the result also checks the
// order.
Paths collect(const TempDir& dir, bool subfolders, TypeSelection types = {})
{
    Paths paths;
    for (const FileEntry& entry : collect_entries(dir, subfolders, types))
        paths.push_back(entry.path);
    return paths;
}

std::vector<std::pair<std::string, std::size_t>> masks_of(TypeSelection types)
{
    std::vector<std::pair<std::string, std::size_t>> masks;
    for (const CollectionMask& mask : collection_masks(every_type(), types))
        masks.emplace_back(mask.mask, mask.codec);
    return masks;
}

// The jpg row has two extensions and gives two masks, both with row 0. A partial selection keeps
// the row numbers of the full table: rows 1 and 3 stay 1 and 3 and are not renumbered.
TEST(FileCollection, MasksComeFromTheFormatTableInItsOrderWithTheirRows)
{
    using Masks = std::vector<std::pair<std::string, std::size_t>>;
    EXPECT_EQ(masks_of({}), (Masks{{"*.jpg", 0}, {"*.jpeg", 0}, {"*.png", 1}, {"*.gif", 2}, {"*.bmp", 3}}));
    EXPECT_EQ(masks_of(only({1, 3})), (Masks{{"*.png", 1}, {"*.bmp", 3}}));
}

TEST(FileCollection, EachFileComesWithTheRowOfItsCodec)
{
    TempDir dir;
    for (const char* name : {"a.JPEG", "b.gif", "c.bmp"})
        touch(dir, name);
    EXPECT_EQ(collect_entries(dir, false),
              (FileList{{dir.file("a.JPEG"), 0}, {dir.file("b.gif"), 2}, {dir.file("c.bmp"), 3}}));
}

TEST(FileCollection, NameOrderAcrossTypesThenSubFoldersDepthFirst)
{
    TempDir dir;
    // Created out of order and with types mixed, so that neither the order of creation nor the
    // order of the masks gives the expected list. The text file matches no mask and must be
    // missing.
    for (const char* name : {"b.png", "a.jpeg", "c.jpg", "B.gif", "x/d.bmp", "x/y/e.gif", "w/f.bmp", "notes.txt"})
        touch(dir, name);
    // Bytewise: capitals first; sub-folders after the files, each in name order.
    EXPECT_EQ(collect(dir, true), (Paths{dir.file("B.gif"), dir.file("a.jpeg"), dir.file("b.png"), dir.file("c.jpg"),
                                         dir.file("w/f.bmp"), dir.file("x/d.bmp"), dir.file("x/y/e.gif")}));
    EXPECT_EQ(collect(dir, false), (Paths{dir.file("B.gif"), dir.file("a.jpeg"), dir.file("b.png"), dir.file("c.jpg")}));
}

TEST(FileCollection, TheSelectionChoosesTheMasks)
{
    TempDir dir;
    for (const char* name : {"a.jpg", "b.jpeg", "c.png", "d.gif", "e.bmp", "sub/f.jpg"})
        touch(dir, name);
    // Row 0 brings in both spellings of its extension. The file in sub stays out because
    // sub-folders are not searched here.
    EXPECT_EQ(collect(dir, false, only({0})), (Paths{dir.file("a.jpg"), dir.file("b.jpeg")}));
    EXPECT_EQ(collect(dir, false, only({2, 3})), (Paths{dir.file("d.gif"), dir.file("e.bmp")}));
    EXPECT_TRUE(collect(dir, true, only({})).empty());
}

TEST(FileCollection, IgnoresLetterCaseAndFindsHiddenAndReadOnlyFiles)
{
    TempDir dir;
    touch(dir, "A.JPG");
    touch(dir, ".hidden.png");
    touch(dir, "locked.bmp");
    ::chmod(dir.file("locked.bmp").c_str(), 0444);
    // Sorted, so that this test depends only on which files are found. In byte order the dot comes
    // before capitals and capitals before small letters.
    Paths files = collect(dir, false);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (Paths{dir.file(".hidden.png"), dir.file("A.JPG"), dir.file("locked.bmp")}));
}

// The name photos.jpg matches a mask, but being a folder it may only be entered. Without
// sub-folders nothing is found; with them the files inside both folders are, the hidden one
// included.
TEST(FileCollection, FolderNamedLikeAnImageIsSearchedNotListed)
{
    TempDir dir;
    touch(dir, "photos.jpg/inner.png");
    touch(dir, ".config/z.gif");
    EXPECT_TRUE(collect(dir, false).empty());
    Paths files = collect(dir, true);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (Paths{dir.file(".config/z.gif"), dir.file("photos.jpg/inner.png")}));
}

// A folder that does not exist is no error: the call returns normally and leaves the list empty.
TEST(FileCollection, MissingFolderGivesNothing)
{
    FileList files;
    DateiSuche("/nonexistent-folder-of-fotos/", true, collection_masks(every_type(), {}), files);
    EXPECT_TRUE(files.empty());
}

TEST(FileCollection, LinkCyclesAreEnteredOnce)
{
    TempDir dir;
    touch(dir, "a/b.jpg");
    // A relative link is resolved from the folder that holds it, so a/up leads to the root of the
    // tree. Following it without a check would find a/up/a/b.jpg, then a/up/a/up/a/b.jpg, and so
    // on.
    std::filesystem::create_directory_symlink("..", dir.path() / "a" / "up");
    const Paths files = collect(dir, true);
    // a/up is the root again: it is on the current path and not re-entered.
    EXPECT_EQ(files, (Paths{dir.file("a/b.jpg")}));
}

TEST(FileCollection, SpecialFilesAndDanglingLinksAreSkipped)
{
    TempDir dir;
    // A named pipe matches the mask, yet opening one for reading normally blocks until something
    // writes to it. The ASSERT stops the test if the pipe could not be made, since its absence
    // from the list would then prove nothing.
    ASSERT_EQ(::mkfifo(dir.file("pipe.jpg").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.path() / "missing.png", dir.path() / "dangling.png");
    touch(dir, "real.bmp");
    // A link to an existing file is listed under its own name, beside the file it points to.
    std::filesystem::create_symlink(dir.path() / "real.bmp", dir.path() / "link.bmp");
    Paths files = collect(dir, false);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (Paths{dir.file("link.bmp"), dir.file("real.bmp")}));
}

}  // namespace
}  // namespace fv
