/*
 * Runs the platform layer against real temporary folders, pipes, links and locks, and checks what
 * is left on disk as well as what is returned. The first tests are tables of inputs and answers
 * for masks, locales and error texts. The file tests follow one path: new bytes go into a
 * temporary, the original is set aside by a callback, the temporary takes the final name, and a
 * later tidying finishes or removes what a killed run left. The result list tests write files,
 * list them, and ask a new ResultRecords whether a file is still the one listed. Locks taken with
 * flock, and child processes that exit midway, play the part of other runs.
 */
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/folder_search.h"
#include "platform/make_directory.h"
#include "platform/result_record.h"
#include "platform/system_language.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <fstream>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fv {
namespace {

TEST(Platform, MasksMatchWithoutLetterCase)
{
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    };
    // A star may match nothing, so ".jpg" fits "*.jpg". It must also be able to reach past an
    // early match: in "x.jpg.jpg" a matcher that settled for the first ".jpg" would have four
    // characters left over and fail. A question mark needs exactly one character, so "a?" takes
    // "ab" and not "a".
    for (const Case c : {Case{"a.jpg", "*.jpg", true}, Case{"IMG_1.JPG", "*.jpg", true}, Case{"a.jpeg", "*.jpg", false},
                         Case{"a.jpg.txt", "*.jpg", false}, Case{".jpg", "*.jpg", true}, Case{"x.jpg.jpg", "*.jpg", true},
                         Case{"ab", "a?", true}, Case{"a", "a?", false}, Case{"anything", "*", true}}) {
        EXPECT_EQ(matches_mask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
    }
}

TEST(Platform, LanguageFromLocale)
{
    struct Case {
        const char* locale;
        int id;
    };
    // The name is cut at "." or "@" before the territory is compared, and the territory must match
    // as a whole: "de_DEU" is not "de_DE". An empty territory ("de_") is not the same as none
    // ("de"). The German ids are 1024 times a variant plus 7, as 3 * 1024 + 7 = 3079 for de_AT;
    // whatever is not recognised gives 1033.
    for (const Case c : {Case{"de_DE.UTF-8", 1031}, Case{"de_DE@euro", 1031}, Case{"de", 1031}, Case{"de.UTF-8", 1031},
                         Case{"de@euro", 1031}, Case{"de_AT.UTF-8", 3079}, Case{"de_AT@euro", 3079}, Case{"de_CH", 2055},
                         Case{"de_LU", 4103}, Case{"de_LI.UTF-8", 5127}, Case{"de_BE.UTF-8", 1033}, Case{"de_IT", 1033},
                         Case{"de_", 1033}, Case{"de_DEU", 1033}, Case{"en_US.UTF-8", 1033}, Case{"C", 1033},
                         Case{"POSIX", 1033}, Case{"dexx", 1033}}) {
        EXPECT_EQ(language_id_from_locale(c.locale), c.id) << c.locale;
    }
}

TEST(Platform, LanguageListBeforeTheLocaleAsGettextReadsIt)
{
    struct Case {
        const char* language;  // LANGUAGE
        const char* locale;    // the first of LC_ALL, LC_MESSAGES, LANG that is set
        int id;
    };
    // An empty list falls back to the locale. A list that is set replaces it: "fr:it" gives 1033
    // although the locale is de_DE. Entries are tried from the left and unknown or empty ones are
    // skipped, so "fr:de_DE:en" and "::de" both reach German. A locale of C, POSIX, C.UTF-8 or
    // nothing switches the list off.
    for (const Case c : {Case{"", "de_DE.UTF-8", 1031}, Case{"en", "de_DE.UTF-8", 1033}, Case{"de", "en_US.UTF-8", 1031},
                         Case{"fr:de_DE:en", "en_US", 1031}, Case{"fr:it", "de_DE", 1033}, Case{"de_AT:de", "en_US", 3079},
                         Case{"de", "C", 1033}, Case{"de", "POSIX", 1033}, Case{"de", "C.UTF-8", 1033}, Case{"de", "", 1033},
                         Case{"::de", "en_US", 1031}}) {
        EXPECT_EQ(language_id_from_environment(c.language, c.locale), c.id) << c.language << " / " << c.locale;
    }
}

TEST(Platform, SystemErrorTexts)
{
    const std::vector<std::pair<int, std::string>> cases{
        {ENOENT, "File not found"},     {ENOTDIR, "Invalid filename"},   {ENAMETOOLONG, "Invalid filename"},
        {EMFILE, "Too many open files"}, {EACCES, "File access denied"}, {EROFS, "File access denied"},
        {ENOSPC, "Disk full"},          {EDQUOT, "Disk full"},          {EEXIST, "I/O error 183"},
        // Unlisted: the errno itself, never a named code that shares its number.
        {EIO, "I/O error 5"},           {EINTR, "I/O error 4"},         {ELOOP, "I/O error 40"},
    };
    for (const auto& [value, text] : cases) {
        const Error failure = system_failure(value);
        EXPECT_EQ(failure.what(), text) << value;
        // The cause keeps the errno itself, so a caller can still tell ENOSPC from EDQUOT where
        // both read "Disk full".
        EXPECT_EQ(failure.cause(), std::error_code(value, std::generic_category())) << value;
    }
    EXPECT_EQ(system_error_text(100), "Read beyond end of file");
    EXPECT_EQ(system_error_text(106), "Invalid numeric input");
    // A full stop is added where the text has no closing mark of its own; "!" and "." at the end
    // leave it as it is.
    EXPECT_EQ(error_report_text("Stream read error"), "Stream read error.");
    EXPECT_EQ(error_report_text("Fertig!"), "Fertig!");
    EXPECT_EQ(error_report_text("ends in a dot."), "ends in a dot.");
}

TEST(Platform, FileReadAndCreateFailures)
{
    test::TempDir dir;
    // The inner catch checks the message and throws again. Without that second throw EXPECT_THROW
    // would see no exception and fail.
    EXPECT_THROW(
        {
            try {
                read_whole_file(dir.file("missing.jpg"));
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()), "Cannot open file " + dir.file("missing.jpg"));
                throw;
            }
        },
        Error);
    // Opening a folder for reading succeeds on POSIX systems, so a successful open is not enough
    // to accept the path.
    EXPECT_THROW(read_whole_file(dir.folder()), Error);
    // Missing parent folders are not created on the way.
    EXPECT_THROW(write_file_atomically(dir.file("no/such/folder.bmp"), {}), Error);

    const std::vector<std::uint8_t> bytes{1, 2, 3};
    write_file_atomically(dir.file("x.bin"), bytes);
    EXPECT_EQ(read_whole_file(dir.file("x.bin")), bytes);
}

TEST(Platform, OnlyRegularFilesAreReadAndNothingElseIsWaitedOn)
{
    test::TempDir dir;
    // Nobody writes into the fifo: opening it to read would wait forever.
    ASSERT_EQ(::mkfifo(dir.file("pipe.jpg").c_str(), 0600), 0);
    // Two outcomes are kept apart: something that exists but is no regular file gives nullopt,
    // while a missing file throws. read_whole_file turns the first into a cannot_open error.
    // Without the check /dev/null would pass for an empty file.
    for (const std::string& path : {dir.file("pipe.jpg"), std::string("/dev/null"), dir.folder()}) {
        EXPECT_EQ(read_regular_file(path), std::nullopt) << path;
        try {
            read_whole_file(path);
            ADD_FAILURE() << path;
        } catch (const Error& e) {
            EXPECT_EQ(e.cause(), make_error_code(IoFailure::cannot_open)) << path;
        }
    }
    EXPECT_THROW(read_regular_file(dir.file("missing.jpg")), Error);
    const std::vector<std::uint8_t> bytes{7, 8};
    write_file_atomically(dir.file("x.bin"), bytes);
    // A link is judged by what it points to, so one to a regular file is read like the file
    // itself.
    std::filesystem::create_symlink(dir.file("x.bin"), dir.path() / "link.bin");
    const std::optional<FileBytes> linked = read_regular_file(dir.file("link.bin"));
    ASSERT_TRUE(linked);
    EXPECT_TRUE(std::ranges::equal(linked->span(), bytes));
    // A file whose size says nothing of its length (as under /proc) is read to its end.
    const std::optional<FileBytes> maps = read_regular_file("/proc/self/maps");
    ASSERT_TRUE(maps);
    // Files under /proc report a size of 0, so a buffer sized from that would stay empty. More
    // than 4096 bytes, and the "[stack]" line that comes near the end, show that reading went on
    // until the end of the file.
    EXPECT_GT(maps->size(), 4096u);
    EXPECT_NE(std::string_view(reinterpret_cast<const char*>(maps->data()), maps->size()).find("[stack]"),
              std::string_view::npos);
}

TEST(Platform, AtomicWriteReplacesWholeOrLeavesTheOldFile)
{
    test::TempDir dir;
    // The new content is shorter than the old on purpose: writing over the old file in place
    // without cutting it would leave 4, 5, 3.
    const std::vector<std::uint8_t> old_bytes{1, 2, 3}, new_bytes{4, 5};
    write_file_atomically(dir.file("x.bin"), old_bytes);
    write_file_atomically(dir.file("x.bin"), new_bytes);
    EXPECT_EQ(read_whole_file(dir.file("x.bin")), new_bytes);

    // A folder where the file should go is refused, and no temporary file stays.
    std::filesystem::create_directory(dir.path() / "taken.bin");
    try {
        write_file_atomically(dir.file("taken.bin"), new_bytes);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), cannot_create_file_text(dir.file("taken.bin")));
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    // The two entries are x.bin and the folder taken.bin; a temporary left by the refused write
    // would make three.
    EXPECT_EQ(entries, 2u);
    // The new file gets the usual permissions, not those of a private temporary file.
    EXPECT_NE(std::filesystem::status(dir.path() / "x.bin").permissions() & std::filesystem::perms::group_read,
              std::filesystem::perms::none);
}

TEST(Platform, AReplacedFileGivesWayOnlyOnceItsReplacementIsWhole)
{
    test::TempDir dir;
    const OpenFolder folder(dir.folder(), OpenFolder::Links::follow);
    const std::vector<std::uint8_t> old_bytes{1, 2, 3}, new_bytes{4, 5};
    const auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            found.insert(entry.path().filename().string());
        return found;
    };
    // Stands in for whatever moves the original away; replace_file calls it once the new bytes are
    // written. The name is captured by value because the returned function outlives the parameter.
    const auto set_aside = [&](const std::string& name) {
        return [&dir, name] { std::filesystem::rename(dir.path() / name, dir.path() / "aside"); };
    };
    struct Case {
        std::string source, name;
    };
    // The first round replaces a file under its own name, the second gives the result another
    // name, so that the source's name ends up unused.
    for (const Case& c : {Case{"a.jpg", "a.jpg"}, Case{"b.jpg", "b.png"}}) {
        // Both rounds use the same old bytes. An "aside" left from the first round would hide a
        // callback that never ran in the second.
        std::filesystem::remove(dir.path() / "aside");
        write_file_atomically(dir.file(c.source), old_bytes);
        // Access and modification time differ so that mixing them up would show, and the 500 ns
        // check that the time is not cut to whole seconds. The true passed to replace_file below
        // asks for the source's modification time on the result.
        const timespec times[2] = {{1'000'000'000, 0}, {1'234'567'890, 500}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(c.source).c_str(), times, 0), 0);
        replace_file(folder, c.source, c.name, new_bytes, true, set_aside(c.source));
        EXPECT_EQ(read_whole_file(dir.file(c.name)), new_bytes) << c.name;
        EXPECT_EQ(read_whole_file(dir.file("aside")), old_bytes) << c.name;
        struct stat info {};
        ASSERT_EQ(::stat(dir.file(c.name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mtim.tv_sec, times[1].tv_sec);
        EXPECT_EQ(info.st_mtim.tv_nsec, times[1].tv_nsec);
    }
    EXPECT_EQ(names(), (std::set<std::string>{"a.jpg", "aside", "b.png"}));

    // The source stays when it cannot be set aside; a file that took the name
    // meanwhile is never replaced. No temporary stays either way.
    std::filesystem::remove(dir.path() / "aside");
    const auto before = names();
    // The callback's error must reach the caller, and the finished temporary has to be removed on
    // the way out.
    EXPECT_THROW(replace_file(folder, "a.jpg", "a.jpg", old_bytes, false, [] { throw Error(IoFailure::stream_write); }),
                 Error);
    EXPECT_EQ(read_whole_file(dir.file("a.jpg")), new_bytes);
    EXPECT_EQ(names(), before);
    // The callback does nothing here, and b.png is a file of its own, not the source. Taking its
    // name would destroy it, so the final step must fail on an existing name instead of replacing
    // it as a plain rename does.
    EXPECT_THROW(replace_file(folder, "a.jpg", "b.png", old_bytes, false, [] {}), Error);
    EXPECT_EQ(read_whole_file(dir.file("b.png")), new_bytes);
    EXPECT_EQ(names(), before);
}

// The names in the folder, and the content of each regular file.
std::map<std::string, std::string> entries(const test::TempDir& dir)
{
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        // Anything but a regular file is shown with empty content. The check follows links, so a
        // link to nowhere also comes out as "". Building the string from iterators keeps zero
        // bytes.
        const std::vector<std::uint8_t> bytes =
            entry.is_regular_file() ? test::read_file(entry.path()) : std::vector<std::uint8_t>{};
        found[entry.path().filename().string()] = {bytes.begin(), bytes.end()};
    }
    return found;
}

// Later than the time of any temporary made here (4,000,000,000 seconds after 1970 is in 2096), so
// age protects none of them and a lock alone decides. The opposite, {0, 0}, makes every temporary
// too new to be touched.
timespec far_future() { return {4'000'000'000, 0}; }

TEST(Platform, ATemporaryInUseIsNeverTakenForOneAKilledRunLeft)
{
    test::TempDir dir;
    const OpenFolder folder(dir.folder(), OpenFolder::Links::follow);
    const std::string stale = dir.file(".fv-0123456789abcdef.tmp");
    test::write_file(stale, std::vector<std::uint8_t>{1});
    // Another writer's, locked through an open file description of its own.
    const int held = ::open(stale.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // flock locks belong to the open file description, not to the process, so this one holds off
    // remove_stale_temporaries even though both run in the same process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    remove_stale_temporaries(folder, far_future());
    EXPECT_TRUE(std::filesystem::exists(stale));
    ::close(held);
    // Closing the descriptor gave up the lock, as the death of its owner would, so the same file
    // now counts as left over.
    remove_stale_temporaries(folder, far_future());
    EXPECT_FALSE(std::filesystem::exists(stale));

    // A writer's own temporary, from the start to the end of its writing: here
    // another run tidies the folder after the original went aside, before the
    // result has its name, and again after the write.
    const std::vector<std::uint8_t> old_bytes{1, 2, 3}, new_bytes{4, 5};
    for (const bool atomic : {false, true}) {
        write_file_atomically(dir.file("a.jpg"), old_bytes);
        const auto tidy_and_set_aside = [&] {
            // At this moment the original is still in place and the new bytes exist only in the
            // temporary. If the writer did not hold its lock until the rename, this call would
            // delete them.
            remove_stale_temporaries(folder, far_future());
            std::filesystem::rename(dir.path() / "a.jpg", dir.path() / "aside");
        };
        if (atomic) {
            write_file_atomically(folder, "a.jpg", new_bytes);
        } else {
            replace_file(folder, "a.jpg", "a.jpg", new_bytes, true, tidy_and_set_aside);
        }
        remove_stale_temporaries(folder, far_future());
        // The second round never calls the lambda; its "aside" is still the one from the first.
        // The strings are octal escapes for the bytes 4, 5 and 1, 2, 3.
        EXPECT_EQ(entries(dir), (std::map<std::string, std::string>{{"a.jpg", "\4\5"}, {"aside", "\1\2\3"}}));
    }
}

TEST(Platform, AReplacementCutShortIsFinishedByTheNextTidyingAndNeverLost)
{
    // The process dies where the original is just about to be set aside, or
    // just after (the result not yet in its place), or after and the user has
    // put the original back since. Then a later run tidies the folder.
    enum class Kill { before_set_aside, after_set_aside, after_and_restored };
    struct Case {
        const char* what;
        std::string name;  // the result's: the source's own or one in another format
        Kill kill;
        // What the folder holds right after the kill, temporaries left out, and what it holds once
        // a later run has tidied.
        std::map<std::string, std::string> left, tidied;
    };
    // The source decides. If a.jpg is still there or back again, the new bytes are dropped and
    // nothing changes, even when the result was to be a.png. If a.jpg is gone, the temporary is
    // given the result's name, so the folder does not end up without either picture.
    const Case cases[] = {
        {"same name, killed before", "a.jpg", Kill::before_set_aside, {{"a.jpg", "old"}}, {{"a.jpg", "old"}}},
        {"same name, killed after", "a.jpg", Kill::after_set_aside, {{"aside", "old"}},
         {{"a.jpg", "new"}, {"aside", "old"}}},
        {"same name, restored", "a.jpg", Kill::after_and_restored, {{"a.jpg", "old"}}, {{"a.jpg", "old"}}},
        {"new name, killed before", "a.png", Kill::before_set_aside, {{"a.jpg", "old"}}, {{"a.jpg", "old"}}},
        {"new name, killed after", "a.png", Kill::after_set_aside, {{"aside", "old"}},
         {{"a.png", "new"}, {"aside", "old"}}},
        {"new name, restored", "a.png", Kill::after_and_restored, {{"a.jpg", "old"}}, {{"a.jpg", "old"}}},
    };
    // Takes its argument by value because it erases from it; the caller still needs the full map
    // to count and compare the temporaries.
    const auto without_temporaries = [](std::map<std::string, std::string> found) {
        std::erase_if(found, [](const auto& entry) { return entry.first.starts_with(".fv-"); });
        return found;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        test::write_file(dir.path() / "a.jpg", std::vector<std::uint8_t>{'o', 'l', 'd'});
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const OpenFolder folder(dir.folder(), OpenFolder::Links::follow);
            // _exit runs no destructors: the temporary stays as after a kill, and the child does
            // not delete the folder the parent goes on using. The child's lock goes with its
            // descriptors.
            replace_file(folder, "a.jpg", c.name, std::vector<std::uint8_t>{'n', 'e', 'w'}, false, [&] {
                if (c.kill != Kill::before_set_aside)
                    std::filesystem::rename(dir.path() / "a.jpg", dir.path() / "aside");
                ::_exit(0);
            });
            ::_exit(1);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Status 0 proves that the child ended inside the callback; 1 would mean that replace_file
        // returned.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (c.kill == Kill::after_and_restored)
            std::filesystem::rename(dir.path() / "aside", dir.path() / "a.jpg");
        const auto left = entries(dir);
        EXPECT_EQ(without_temporaries(left), c.left);
        EXPECT_EQ(left.size(), c.left.size() + 2);  // the temporary and its note
        // Tidying right after, or by a run started before the kill, takes nothing.
        const OpenFolder folder(dir.folder(), OpenFolder::Links::follow);
        remove_stale_temporaries(folder, {0, 0});
        EXPECT_EQ(entries(dir), left);
        remove_stale_temporaries(folder, far_future());
        EXPECT_EQ(entries(dir), c.tidied);
    }

    // A note whose temporary took its name already (killed before the note
    // went) goes; one beside a temporary in use stays with it.
    test::TempDir dir;
    // A note holds two strings, each ended by a zero byte. The "aa" note has no .tmp beside it,
    // while the "bb" one does, and that .tmp is locked below.
    test::write_file(dir.path() / ".fv-00000000000000aa.name", std::vector<std::uint8_t>{'a', 0, 'a', 0});
    test::write_file(dir.path() / ".fv-00000000000000bb.name", std::vector<std::uint8_t>{'b', 0, 'b', 0});
    test::write_file(dir.path() / ".fv-00000000000000bb.tmp", std::vector<std::uint8_t>{'n'});
    const int held = ::open(dir.file(".fv-00000000000000bb.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    remove_stale_temporaries(OpenFolder(dir.folder(), OpenFolder::Links::follow), far_future());
    // The length is given because a string built from the bare literal would end at its first zero
    // byte.
    EXPECT_EQ(entries(dir), (std::map<std::string, std::string>{{".fv-00000000000000bb.name", std::string("b\0b\0", 4)},
                                                                {".fv-00000000000000bb.tmp", "n"}}));
    ::close(held);
}

TEST(Platform, AReplacementRefusesAnyOtherEntryOfItsNameBeforeTheSourceMoves)
{
    test::TempDir dir;
    const OpenFolder folder(dir.folder(), OpenFolder::Links::follow);
    test::write_file(dir.path() / "a.jpg", std::vector<std::uint8_t>{'o', 'l', 'd'});
    // The link points to nothing, so a check that follows links would take the name as free. The
    // entry itself has to be looked at.
    std::filesystem::create_symlink("nowhere.png", dir.path() / "a.png");
    bool set_aside = false;
    // Gives back the error text, or "no failure". Both calls share the set_aside flag, so one
    // check after them covers both.
    const auto refused = [&](const std::string& name) {
        try {
            replace_file(folder, "a.jpg", name, std::vector<std::uint8_t>{'n'}, false, [&] { set_aside = true; });
        } catch (const Error& e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    EXPECT_EQ(refused("a.png"), cannot_create_file_text(dir.file("a.png")));
    // At 304 characters the name is over the usual limit of 255. The temporary has a short name
    // and could be written all the same, so without an early check the error would come at the
    // rename, with the source already moved.
    EXPECT_EQ(refused(std::string(300, 'a') + ".png"), cannot_create_file_text(dir.file(std::string(300, 'a') + ".png")));
    EXPECT_FALSE(set_aside);
    EXPECT_EQ(entries(dir), (std::map<std::string, std::string>{{"a.jpg", "old"}, {"a.png", ""}}));
    // An empty regular file would look the same in the map above, so the link is checked by
    // itself.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "a.png"));
}

TEST(Platform, AFolderOpenedWithoutLinksWritesOnlyIntoItself)
{
    test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "real");
    std::filesystem::create_directory_symlink("real", dir.path() / "link");
    // With a slash at the end the system resolves the link even when told not to follow it, so
    // both spellings need to be refused.
    for (const std::string& link : {dir.file("link"), dir.file("link") + "/"}) {
        const OpenFolder refused(link, OpenFolder::Links::refuse);
        EXPECT_FALSE(refused.is_open()) << link;
        EXPECT_TRUE(refused.is_link()) << link;
    }
    // A folder that is not open need not be a link; is_link tells this case from the one above.
    const OpenFolder missing(dir.file("missing"), OpenFolder::Links::refuse);
    EXPECT_FALSE(missing.is_open());
    EXPECT_FALSE(missing.is_link());

    // Once open, the folder is written even when its name is moved and a link put in its place.
    const OpenFolder folder(dir.file("real"), OpenFolder::Links::refuse);
    ASSERT_TRUE(folder.is_open());
    // The path gets a closing slash although it was given without one.
    EXPECT_EQ(folder.path(), dir.file("real") + "/");
    std::filesystem::create_directory(dir.path() / "elsewhere");
    std::filesystem::rename(dir.path() / "real", dir.path() / "moved");
    std::filesystem::create_directory_symlink("elsewhere", dir.path() / "real");
    const std::vector<std::uint8_t> bytes{7, 8};
    EXPECT_TRUE(write_file_atomically(folder, "x.bin", bytes, "x.src"));
    EXPECT_EQ(read_whole_file(dir.file("moved/x.bin")), bytes);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere/x.bin"));
}

TEST(Platform, AResultListRecognisesOnlyTheFileThatWasListed)
{
    // The fallback where a file system keeps no extended attributes.
    test::TempDir dir;
    const OpenFolder folder(dir.folder(), OpenFolder::Links::refuse);
    // The second name starts with a space and contains a line break. Spaces separate the fields of
    // an entry, so a reader that skipped blanks or read by lines would lose part of the name, or
    // accept "spaced\nname.png" in its place.
    for (const char* name : {"a.png", " spaced\nname.png"}) {
        write_file_atomically(folder, name, std::vector<std::uint8_t>{1, 2, 3});
        list_result(folder, name);
    }
    test::write_file(dir.path() / "unlisted.png", std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_TRUE(std::filesystem::exists(dir.path() / result_list_name));
    {
        ResultRecords records;
        EXPECT_TRUE(records.is_result(dir.file("a.png")));
        EXPECT_TRUE(records.is_result(dir.file(" spaced\nname.png")));
        EXPECT_FALSE(records.is_result(dir.file("unlisted.png")));
        EXPECT_FALSE(records.is_result(dir.file("spaced\nname.png")));
    }
    // A file put later under a listed name is an original.
    write_file_atomically(folder, "a.png", std::vector<std::uint8_t>{4, 5, 6, 7});
    // A new object is asked after each change; these tests do not show whether an existing one
    // would notice it.
    ResultRecords records;
    EXPECT_FALSE(records.is_result(dir.file("a.png")));

    // So is one that took its name off the list, even with a listed size and time.
    unlist_result(folder, " spaced\nname.png");
    EXPECT_FALSE(ResultRecords().is_result(dir.file(" spaced\nname.png")));
    // Listed anew, with its present four bytes, a.png is a result again.
    list_result(folder, "a.png");
    EXPECT_TRUE(ResultRecords().is_result(dir.file("a.png")));
}

TEST(Platform, APipeOfTheListsNameIsNeitherWaitedOnNorWritten)
{
    test::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file(result_list_name).c_str(), 0600), 0);
    const OpenFolder folder(dir.folder(), OpenFolder::Links::refuse);
    write_file_atomically(folder, "a.png", std::vector<std::uint8_t>{1, 2, 3});
    // With a reader waiting at the other end, and without one.
    const int reader = ::open(dir.file(result_list_name).c_str(), O_RDONLY | O_NONBLOCK);
    // Opening with O_NONBLOCK succeeds at once without a writer. While this end is open, a writer
    // could open the pipe too, so list_result has to refuse it for what it is.
    ASSERT_GE(reader, 0);
    list_result(folder, "a.png");
    char byte = 0;
    // The read gives 0 with no writer and -1 with one that has sent nothing; both mean that no
    // byte arrived.
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
    // With no reader left, a plain open for writing would wait forever, and the test would hang
    // rather than fail.
    list_result(folder, "a.png");
    EXPECT_FALSE(ResultRecords().is_result(dir.file("a.png")));
}

// The entries of a folder's list, name by name.
std::vector<std::string> listed_names(const test::TempDir& dir)
{
    std::vector<std::string> names;
    std::ifstream list(dir.path() / result_list_name, std::ios::binary);
    // An entry is three numbers and the name, ended by a zero byte. The nested finds give the
    // third space: in "3 1700000000 0 a.png" that is position 14, so the name starts at 15. Later
    // spaces belong to the name.
    for (std::string entry; std::getline(list, entry, '\0');)
        names.push_back(entry.substr(entry.find(' ', entry.find(' ', entry.find(' ') + 1) + 1) + 1));
    return names;
}

TEST(Platform, AResultListKeepsOnlyTheFilesItStillNames)
{
    test::TempDir dir;
    const OpenFolder folder(dir.folder(), OpenFolder::Links::refuse);
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
        write_file_atomically(folder, name, std::vector<std::uint8_t>{1, 2, 3});
        list_result(folder, name);
    }
    std::filesystem::remove(dir.path() / "b.png");
    // Four bytes against the three that were listed, so the entry no longer fits: it goes and the
    // file stays.
    write_file_atomically(folder, "c.png", std::vector<std::uint8_t>{4, 5, 6, 7});  // the user's own now
    tidy_result_list(folder);
    EXPECT_EQ(listed_names(dir), (std::vector<std::string>{"a.png", "d.png"}));
    EXPECT_TRUE(ResultRecords().is_result(dir.file("a.png")));

    // Written again and again, a result keeps one entry.
    for (int run = 0; run < 3; ++run) {
        tidy_result_list(folder);
        // Sizes of 5, 6 and 7 bytes make the entry of the run before outdated, however coarse the
        // file times are.
        write_file_atomically(folder, "a.png", std::vector<std::uint8_t>(static_cast<std::size_t>(run) + 5, 0));
        list_result(folder, "a.png");
    }
    tidy_result_list(folder);
    // The newest entry stands at the end, which is why a.png now comes after d.png.
    EXPECT_EQ(listed_names(dir), (std::vector<std::string>{"d.png", "a.png"}));
    EXPECT_TRUE(ResultRecords().is_result(dir.file("a.png")));

    // Taking one off drops the gone ones too; the last one off leaves no list.
    std::filesystem::remove(dir.path() / "d.png");
    // The entry of d.png goes because its file was deleted, and that of a.png because it is asked
    // for. Nothing is left to list, so the file is removed as well.
    unlist_result(folder, "a.png");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / result_list_name));
}

TEST(Platform, AnEntryListedWhileAnotherRunRewritesTheListIsKept)
{
    test::TempDir dir;
    const OpenFolder folder(dir.folder(), OpenFolder::Links::refuse);
    for (const char* name : {"a.png", "b.png"})
        write_file_atomically(folder, name, std::vector<std::uint8_t>{1, 2, 3});
    list_result(folder, "a.png");
    // Another run in the middle of rewriting the list: it holds the folder's
    // lock and has read the list, which it will replace by renaming.
    const int held = ::open(dir.folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The lock is on the folder and not on the list: a rewrite replaces the list by renaming, and
    // a lock on the old file would say nothing about the new one.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Holds the entry of a.png alone, so putting these bytes back would wipe out anything added to
    // the list after this read.
    const std::vector<std::uint8_t> read_before = read_whole_file(dir.file(result_list_name));
    const pid_t child = ::fork();
    if (child == 0) {
        list_result(folder, "b.png");
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::usleep(200'000);  // time for the child to list b.png, were it not kept waiting
    test::write_file(dir.path() / "list.new", read_before);
    std::filesystem::rename(dir.path() / "list.new", dir.path() / result_list_name);
    ::close(held);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(listed_names(dir), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_TRUE(ResultRecords().is_result(dir.file("b.png")));
}

TEST(Platform, AResultListTooLongToBeOneIsTakenAsAbsent)
{
    test::TempDir dir;
    const OpenFolder folder(dir.folder(), OpenFolder::Links::refuse);
    write_file_atomically(folder, "a.png", std::vector<std::uint8_t>{1, 2, 3});
    list_result(folder, "a.png");
    ASSERT_TRUE(ResultRecords().is_result(dir.file("a.png")));
    {
        // Entries of files long gone, 5 MiB of them.
        std::ofstream list(dir.path() / result_list_name, std::ios::binary | std::ios::app);
        // One entry is 15 + 100 + 1 = 116 bytes, so the loop writes 45,198 of them to pass 5 MiB.
        // They are well formed, so it is the length that rules the list out.
        const std::string gone = std::string("3 1700000000 0 ") + std::string(100, 'x') + '\0';
        for (std::size_t written = 0; written < (5u << 20); written += gone.size())
            list << gone;
    }
    // The valid entry of a.png is still at the front, but a list that is too long is ignored as a
    // whole.
    EXPECT_FALSE(ResultRecords().is_result(dir.file("a.png")));
    // Written again, it starts afresh.
    tidy_result_list(folder);
    // Tidying treats the oversized list as empty and removes it, so the next listing creates a
    // short one.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / result_list_name));
    list_result(folder, "a.png");
    EXPECT_EQ(listed_names(dir), std::vector<std::string>{"a.png"});
    EXPECT_TRUE(ResultRecords().is_result(dir.file("a.png")));
}

TEST(Platform, MakeDirectoryReportsTheMappedCode)
{
    test::TempDir dir;
    make_directory(dir.file("Neu"));
    EXPECT_TRUE(directory_exists(dir.file("Neu")));
    // A plain file already has the name, so creating the folder fails with EEXIST, reported as 183
    // like in the table of error texts.
    test::write_file(dir.path() / "file", {});
    try {
        make_directory(dir.file("file"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "I/O error 183");
    }
    try {
        // The parent "a" does not exist and is not created on the way, which gives ENOENT and its
        // text.
        make_directory(dir.file("a/b"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "File not found");
    }
}

}  // namespace
}  // namespace fv
