#include "platform/trash.h"

#include "support/file_tree.h"
#include "support/own_mount.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// GLib is built without frame pointers, so a leak inside it shows whose call
// it came from only when the sanitizer unwinds the slow way; the suppression
// of GLib's own leak needs that.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace fv {
namespace {

using test::OwnMount;
using test::TempDir;

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::string text_of(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = test::read_file(path);
    return {bytes.begin(), bytes.end()};
}

// The failure of moving path to the trash, if it failed.
std::optional<Error> trash_failure(const std::string& path)
{
    try {
        move_to_trash(path);
    } catch (const Error& failure) {
        return failure;
    }
    return std::nullopt;
}

// Every test trashes into a home of its own, named before GIO first asks for it.
class Trash : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home_ = std::make_unique<TempDir>();
        ::setenv("XDG_DATA_HOME", home_->path().c_str(), 1);
    }
    static void TearDownTestSuite() { home_.reset(); }

    static std::filesystem::path home_trash() { return home_->path() / "Trash"; }
    static std::map<std::string, std::vector<std::uint8_t>> everything() { return test::file_tree(home_->path()); }

    TempDir dir;

private:
    static inline std::unique_ptr<TempDir> home_;
};

TEST_F(Trash, AFileGoesWhereTheFileManagerRestoresItFrom)
{
    // A second file of the same name is kept beside the first, not over it.
    const std::string path = dir.file("Urlaub am See.jpg");
    for (const std::string content : {"first", "second"}) {
        test::write_file(path, bytes_of(content));
        move_to_trash(path);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_EQ(text_of(home_trash() / "files/Urlaub am See.jpg"), "first");
    EXPECT_EQ(text_of(home_trash() / "files/Urlaub am See.2.jpg"), "second");
    for (const char* info : {"info/Urlaub am See.jpg.trashinfo", "info/Urlaub am See.2.jpg.trashinfo"}) {
        const std::string record = text_of(home_trash() / info);
        EXPECT_TRUE(record.starts_with("[Trash Info]\nPath=" + dir.path().string() + "/Urlaub%20am%20See.jpg\n"))
            << record;
        EXPECT_NE(record.find("\nDeletionDate="), std::string::npos) << record;
    }
}

TEST_F(Trash, WhatTheTrashCannotTakeStaysAsItWas)
{
    const std::string missing = dir.file("missing.jpg");
    const auto before = everything();
    const std::optional<Error> failure = trash_failure(missing);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->cause(), TrashFailure::not_found);
    EXPECT_STREQ(failure->what(), ("Cannot move " + missing + " to the trash: File not found").c_str());
    EXPECT_EQ(everything(), before);
}

TEST_F(Trash, AFileInAReadOnlyFolderFailsAndStays)
{
    const std::string path = dir.file("a.jpg");
    test::write_file(path, bytes_of("photo"));
    // Root passes through permission bits; it meets a read-only mount of the folder instead.
    std::optional<OwnMount> read_only;
    if (::geteuid() == 0) {
        read_only.emplace(dir.path(), OwnMount::Kind::read_only_view);
        if (!read_only->mounted())
            GTEST_SKIP() << "no permission to mount a file system";
    } else {
        ::chmod(dir.path().c_str(), 0555);
    }
    const auto before = everything();
    const std::optional<Error> failure = trash_failure(path);
    ASSERT_TRUE(failure);
    // A bind mount is the same device to GIO, which then cannot rename across it.
    EXPECT_EQ(failure->cause(), ::geteuid() == 0 ? TrashFailure::no_trash : TrashFailure::access_denied);
    EXPECT_STREQ(failure->what(), ("Cannot move " + path + " to the trash: " + failure->cause().message()).c_str());
    EXPECT_EQ(text_of(path), "photo");
    EXPECT_EQ(everything(), before);  // no record of a file that is not in the trash
}

TEST_F(Trash, AFileSystemWithoutTrashKeepsItsFile)
{
    // GIO keeps no trash on a memory file system of another device than the home's.
    OwnMount memory(dir.path(), OwnMount::Kind::tmpfs);
    if (!memory.mounted())
        GTEST_SKIP() << "no permission to mount a file system";
    const std::string path = dir.file("a.jpg");
    test::write_file(path, bytes_of("photo"));
    const std::optional<Error> failure = trash_failure(path);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->cause(), TrashFailure::no_trash);
    EXPECT_STREQ(failure->what(), ("Cannot move " + path + " to the trash: Its file system has no trash").c_str());
    EXPECT_EQ(test::file_tree(dir.path()), (std::map<std::string, std::vector<std::uint8_t>>{{"a.jpg", bytes_of("photo")}}));
}

TEST_F(Trash, ADiskOfItsOwnKeepsItsTrashAtItsTop)
{
    OwnMount disk(dir.path(), OwnMount::Kind::disk_image);
    if (!disk.mounted())
        GTEST_SKIP() << "no permission to mount a disk image";
    const std::string path = dir.file("a.jpg");
    test::write_file(path, bytes_of("photo"));
    const auto before = everything();
    move_to_trash(path);
    EXPECT_FALSE(std::filesystem::exists(path));
    const std::filesystem::path trash = dir.path() / (".Trash-" + std::to_string(::getuid()));
    EXPECT_EQ(text_of(trash / "files/a.jpg"), "photo");
    // Such a trash names its files from the disk's top, wherever it is mounted.
    EXPECT_TRUE(text_of(trash / "info/a.jpg.trashinfo").starts_with("[Trash Info]\nPath=a.jpg\n"));
    EXPECT_EQ(everything(), before);
}

TEST_F(Trash, TrashFoldersAreKnownWhereverTheyAreReachedFrom)
{
    std::filesystem::create_directories(home_trash() / "files/Album");
    std::filesystem::create_directory_symlink(home_trash(), dir.path() / "bin");
    std::filesystem::create_directories(dir.path() / "photos");
    const std::string uid = std::to_string(::getuid());
    TrashFolders trash;
    struct Case {
        std::filesystem::path path;
        bool held;
    };
    for (const Case& c : {Case{home_trash(), true}, Case{home_trash() / "files/Album", true},
                          Case{dir.path() / "bin", true}, Case{dir.path() / "bin/files", true},
                          Case{dir.path() / "photos", false}, Case{dir.path(), false},
                          Case{dir.path() / "missing", false}}) {
        EXPECT_EQ(trash.holds(c.path.string()), c.held) << c.path;
    }
    FileIdentity home{}, photos{};
    ASSERT_TRUE(file_identity(home_trash().string(), home));
    ASSERT_TRUE(file_identity(dir.file("photos"), photos));
    EXPECT_TRUE(trash.is_trash(home));
    EXPECT_FALSE(trash.is_trash(photos));

    // A mount's own trash is at its top only, and only the user's.
    std::filesystem::create_directory(dir.path() / "stick");
    OwnMount stick(dir.path() / "stick", OwnMount::Kind::tmpfs);
    if (!stick.mounted())
        GTEST_SKIP() << "no permission to mount a file system";
    const std::vector<std::string> folders{".Trash-" + uid + "/files", ".Trash/" + uid + "/files", ".Trash-4711/files",
                                           "DCIM/.Trash-" + uid, "DCIM/.Trash/" + uid};
    for (const std::string& folder : folders)
        std::filesystem::create_directories(dir.path() / "stick" / folder);
    TrashFolders after_mounting;
    for (const Case& c : {Case{"stick/.Trash-" + uid, true}, Case{"stick/.Trash-" + uid + "/files", true},
                          Case{"stick/.Trash/" + uid, true}, Case{"stick/.Trash", false},
                          Case{"stick/.Trash-4711", false}, Case{"stick/DCIM/.Trash-" + uid, false},
                          Case{"stick/DCIM/.Trash/" + uid, false}, Case{"stick", false}}) {
        EXPECT_EQ(after_mounting.holds(dir.file(c.path.string())), c.held) << c.path;
    }
}

}  // namespace
}  // namespace fv
