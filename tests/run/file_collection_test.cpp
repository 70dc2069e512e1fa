/*
 * Lays out small trees of files, links and pipes in temporary folders and checks which of them the
 * search for pictures lists, and in what order. touch makes the files; collect and selected then
 * run DateiSuche or collect_selection with masks drawn from the rows of every_type and hand back
 * bare paths. Tests that care about the codec row or the mark on named files compare whole
 * FileList entries instead. Lists are compared element by element, so an expected list fixes the
 * order as well as the content, save where a test sorts first.
 */
#include "run/file_collection.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace fv {
namespace {

using test::TempDir;

// Empty files are enough, since these tests find them by name. A name may hold sub-folders, as in
// x/y/e.gif; no test makes those first, so write_file has to.
void touch(const TempDir& dir, const std::string& name) { test::write_file(dir.path() / name, {}); }

// The rows of a table of every type; the collection needs only their extensions.
const FormatTable& every_type()
{
    // A row's place here is the codec number the tests expect: jpg 0, png 1, gif 2, bmp 3.
    // Reordering the rows changes those numbers and the order of the masks.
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
    // A default TypeSelection takes every type, so all has to be cleared before rows are chosen.
    // only({}) therefore selects nothing, while a plain {} selects everything.
    types.all = false;
    for (const std::size_t row : rows)
        types.choose(row);
    return types;
}

using Paths = std::vector<std::string>;

FileList collect_entries(const TempDir& dir, bool subfolders, TypeSelection types = {}, bool follow_links = false)
{
    FileList files;
    DateiSuche(dir.folder(), subfolders, collection_masks(every_type(), types), files, follow_links);
    return files;
}

Paths paths_of(const FileList& files)
{
    Paths paths;
    for (const FileEntry& entry : files)
        paths.push_back(entry.path);
    return paths;
}

Paths collect(const TempDir& dir, bool subfolders, TypeSelection types = {}, bool follow_links = false)
{
    return paths_of(collect_entries(dir, subfolders, types, follow_links));
}

// Sources may be files and folders mixed, and their order decides the order of the result.
Paths selected(const Paths& sources, bool subfolders = true, bool follow_links = false)
{
    FileList files;
    collect_selection(sources, subfolders, collection_masks(every_type(), {}), every_type(), files, follow_links);
    return paths_of(files);
}

// The desktop's home trash in a folder of the test's own, for one scope.
class HomeTrashIn {
public:
    explicit HomeTrashIn(const std::filesystem::path& data_home)
    {
        // The old value is copied before setenv runs, because the string getenv points to may be
        // changed by it. A variable that is not set gives a null pointer and leaves old_ empty.
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            old_ = old;
        ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    }
    // A variable that was missing before is removed again, not left behind as an empty string.
    ~HomeTrashIn()
    {
        if (old_)
            ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    // A copy would put the environment back a second time, when its own scope ends.
    HomeTrashIn(const HomeTrashIn&) = delete;
    HomeTrashIn& operator=(const HomeTrashIn&) = delete;

private:
    std::optional<std::string> old_;
};

std::vector<std::pair<std::string, std::size_t>> masks_of(TypeSelection types)
{
    std::vector<std::pair<std::string, std::size_t>> masks;
    for (const CollectionMask& mask : collection_masks(every_type(), types))
        masks.emplace_back(mask.mask, mask.codec);
    return masks;
}

TEST(FileCollection, MasksComeFromTheFormatTableInItsOrderWithTheirRows)
{
    using Masks = std::vector<std::pair<std::string, std::size_t>>;
    EXPECT_EQ(masks_of({}), (Masks{{"*.jpg", 0}, {"*.jpeg", 0}, {"*.png", 1}, {"*.gif", 2}, {"*.bmp", 3}}));
    // The rows keep their numbers from the whole table: png stays 1 and bmp stays 3, though they
    // are the first and second masks here.
    EXPECT_EQ(masks_of(only({1, 3})), (Masks{{"*.png", 1}, {"*.bmp", 3}}));
}

TEST(FileCollection, EachFileComesWithTheRowOfItsCodec)
{
    TempDir dir;
    for (const char* name : {"a.JPEG", "b.gif", "c.bmp"})
        touch(dir, name);
    // a.JPEG gets row 0 through the second extension of jpg, and in spite of its capitals.
    EXPECT_EQ(collect_entries(dir, false),
              (FileList{{dir.file("a.JPEG"), 0}, {dir.file("b.gif"), 2}, {dir.file("c.bmp"), 3}}));
}

TEST(FileCollection, NameOrderAcrossTypesThenSubFoldersDepthFirst)
{
    TempDir dir;
    // The files are made out of name order, so the order of the result has to come from the
    // search. notes.txt matches no mask and must not appear.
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
    EXPECT_EQ(collect(dir, false, only({0})), (Paths{dir.file("a.jpg"), dir.file("b.jpeg")}));
    EXPECT_EQ(collect(dir, false, only({2, 3})), (Paths{dir.file("d.gif"), dir.file("e.bmp")}));
    // With no type chosen even a search through the sub-folders, where f.jpg lies, finds nothing.
    EXPECT_TRUE(collect(dir, true, only({})).empty());
}

TEST(FileCollection, IgnoresLetterCaseAndFindsHiddenAndReadOnlyFiles)
{
    TempDir dir;
    touch(dir, "A.JPG");
    touch(dir, ".hidden.png");
    // Taking away the write permission does not stop the clean-up: removing a file needs
    // permission on its folder, not on the file.
    touch(dir, "locked.bmp");
    ::chmod(dir.file("locked.bmp").c_str(), 0444);
    Paths files = collect(dir, false);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (Paths{dir.file(".hidden.png"), dir.file("A.JPG"), dir.file("locked.bmp")}));
}

TEST(FileCollection, FolderNamedLikeAnImageIsSearchedNotListed)
{
    TempDir dir;
    touch(dir, "photos.jpg/inner.png");
    touch(dir, ".config/z.gif");
    // photos.jpg matches the mask *.jpg, but it is a folder, and without sub-folders its content
    // is out of reach too.
    EXPECT_TRUE(collect(dir, false).empty());
    Paths files = collect(dir, true);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (Paths{dir.file(".config/z.gif"), dir.file("photos.jpg/inner.png")}));
}

TEST(FileCollection, MissingFolderGivesNothing)
{
    FileList files;
    DateiSuche("/nonexistent-folder-of-fotos/", true, collection_masks(every_type(), {}), files);
    EXPECT_TRUE(files.empty());
}

TEST(FileCollection, LinkedSubFoldersAreEnteredOnlyWhenAskedForAndNeverTwiceOnTheWayDown)
{
    // An unpacked archive's extracted/evil -> ../Documents, and a link back up.
    TempDir dir;
    touch(dir, "Documents/private.jpg");
    touch(dir, "extracted/a.jpg");
    // A relative link target is resolved from the folder that holds the link, so ../Documents is
    // the sibling of extracted, and .. in the next line is the temporary folder itself.
    std::filesystem::create_directory_symlink("../Documents", dir.path() / "extracted/evil");
    std::filesystem::create_directory_symlink("..", dir.path() / "extracted/up");
    touch(dir, "extracted/sub/b.png");
    FileList files;
    const std::string extracted = dir.file("extracted/");
    DateiSuche(extracted, true, collection_masks(every_type(), {}), files);
    EXPECT_EQ(paths_of(files), (Paths{dir.file("extracted/a.jpg"), dir.file("extracted/sub/b.png")}));

    // Asked for, the link is entered; up leads back onto the path, which is not entered again.
    files.clear();
    DateiSuche(extracted, true, collection_masks(every_type(), {}), files, true);
    // The picture is listed by the path through the link, not as Documents/private.jpg.
    EXPECT_EQ(paths_of(files), (Paths{dir.file("extracted/a.jpg"), dir.file("extracted/evil/private.jpg"),
                                      dir.file("extracted/sub/b.png")}));

    // A folder named is taken as what it leads to, with its own links left alone.
    EXPECT_EQ(selected({dir.file("extracted/evil")}), (Paths{dir.file("extracted/evil/private.jpg")}));
    // up leads to the temporary folder, which holds two folders and no files, so without
    // sub-folders the result is empty.
    EXPECT_EQ(selected({dir.file("extracted/up")}, false), Paths{});
    // The path may pass through up and reach extracted again; inside it evil and up are passed
    // over, as links are not followed here.
    EXPECT_EQ(selected({dir.file("extracted/up/extracted")}), (Paths{dir.file("extracted/up/extracted/a.jpg"),
                                                                       dir.file("extracted/up/extracted/sub/b.png")}));
}

TEST(FileCollection, SpecialFilesAndDanglingLinksAreSkipped)
{
    // The linked photo lies in a second folder, so that it can be found through link.bmp alone.
    TempDir dir, elsewhere;
    // Opening a pipe for reading waits until someone writes to it, so a search that took pipe.jpg
    // for a picture could hang the run.
    ASSERT_EQ(::mkfifo(dir.file("pipe.jpg").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.path() / "missing.png", dir.path() / "dangling.png");
    touch(dir, "real.bmp");
    // A link to a file is taken as that file.
    touch(elsewhere, "photo.bmp");
    std::filesystem::create_symlink(elsewhere.path() / "photo.bmp", dir.path() / "link.bmp");
    EXPECT_EQ(collect(dir, false), (Paths{dir.file("link.bmp"), dir.file("real.bmp")}));
}

TEST(FileCollection, AFileReachedTwiceIsTakenOnceAtItsFirstPlace)
{
    TempDir dir;
    touch(dir, "a.jpg");
    touch(dir, "b.png");
    touch(dir, "sub/c.gif");
    std::filesystem::create_symlink("../a.jpg", dir.path() / "sub/a-link.jpg");
    std::filesystem::create_hard_link(dir.path() / "b.png", dir.path() / "sub/b-again.png");
    struct Case {
        Paths sources;
        Paths taken;
    };
    const std::string a = dir.file("a.jpg"), b = dir.file("b.png"), c = dir.file("sub/c.gif");
    // In turn: one file spelled in two ways; a folder whose links come first and so stand in for
    // a.jpg and b.png; a file named before its folder, which keeps its early place; and a folder
    // followed by its own sub-folder, which adds nothing.
    for (const Case& t : {Case{{a, dir.folder() + "./a.jpg", a}, {a}},
                          Case{{dir.file("sub"), a}, {dir.file("sub/a-link.jpg"), dir.file("sub/b-again.png"), c}},
                          Case{{b, dir.folder()}, {b, a, c}},
                          Case{{dir.folder(), dir.file("sub/")}, {a, b, c}}}) {
        EXPECT_EQ(selected(t.sources), t.taken) << ::testing::PrintToString(t.sources);
    }
    // A folder's own search too: the link and the hard link are a.jpg and b.png again.
    EXPECT_EQ(collect(dir, true), (Paths{a, b, c}));
}

TEST(FileCollection, FilesNamedAreMarkedSoAsToBeTakenAsTheyAre)
{
    TempDir dir;
    touch(dir, "a.jpg");
    touch(dir, "sub/b.png");
    FileList files;
    collect_selection(Paths{dir.file("a.jpg"), dir.file("sub")}, false, collection_masks(every_type(), {}),
                      every_type(), files);
    // The third member is true for a.jpg, which was named itself, and false for b.png, which was
    // found in a named folder.
    EXPECT_EQ(files, (FileList{{dir.file("a.jpg"), 0, true}, {dir.file("sub/b.png"), 1, false}}));
}

TEST(FileCollection, TheTrashIsNeverSearchedHoweverItIsReached)
{
    TempDir dir;
    // With this data home the trash is home/.local/share/Trash. It has to be set before the first
    // search.
    const HomeTrashIn home(dir.path() / "home/.local/share");
    touch(dir, "home/photo.jpg");
    touch(dir, "home/.local/share/Trash/files/deleted.jpg");
    touch(dir, "home/.local/share/Trash/files/Album/old.png");
    std::filesystem::create_directory_symlink(".local/share/Trash/files", dir.path() / "home/bin");
    // Links to files are otherwise taken even when links to folders are not followed, so
    // shortcut.jpg tests a way into the trash that home/bin does not.
    std::filesystem::create_symlink(".local/share/Trash/files/deleted.jpg", dir.path() / "home/shortcut.jpg");
    const std::string home_folder = dir.file("home/");
    const Paths only_photo{dir.file("home/photo.jpg")};
    for (const bool follow : {false, true}) {
        FileList files;
        DateiSuche(home_folder, true, collection_masks(every_type(), {}), files, follow);
        EXPECT_EQ(paths_of(files), only_photo) << "following links: " << follow;
    }
    // Named directly, or through a link, it is passed over.
    const std::string trash = dir.file("home/.local/share/Trash");
    EXPECT_EQ(selected({trash, trash + "/files/Album", trash + "/files/deleted.jpg", dir.file("home/bin"),
                        dir.file("home/shortcut.jpg"), dir.file("home/photo.jpg")}),
              only_photo);
    FileList files;
    // Here the search starts inside the trash, so the check cannot rest on meeting the Trash
    // folder on the way down.
    DateiSuche(trash + "/files/", true, collection_masks(every_type(), {}), files);
    EXPECT_TRUE(files.empty());
}

}  // namespace
}  // namespace fv
