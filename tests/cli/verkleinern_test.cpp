// Runs the real verkleinern binary on folders made for each test.
#include "bmp/bmp.h"
#include "formats/format_table.h"
#include "jpeg/libjpeg_helpers.h"
#include "messages/messages.h"
#include "pixels/row_sinks.h"
#include "png/png_maker.h"
#include "run/file_collection.h"
#include "run/resize_run.h"
#include "support/exif_maker.h"
#include "support/file_tree.h"
#include "support/icc_profile.h"
#include "support/made_profiles.h"
#include "support/temp_dir.h"
#include "support/worker_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/mount.h>
#include <set>
#include <sstream>
#include <string_view>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <png.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn takes the environment as an explicit argument. verkleinern() passes this list, so a
// variable that an Environment object has set or unset reaches the child process.
extern char** environ;

namespace fv {
namespace {

using test::TempDir;

// What one run leaves behind. A status of -1 stands for a process that could not be started or was
// ended by a signal, so a crash cannot be mistaken for the exit status 0, 1, 2 or 130 that a test
// expects.
struct Finished {
    int status = -1;
    std::string out;
    std::string err;
    long peak_kilobytes = 0;  // the process's largest resident size
};

// Where a run's standard output and error go instead of files the test reads.
struct Streams {
    // When this is set the path is only written to and never read back, so Finished::out stays
    // empty. Reading /dev/full would deliver zero bytes without end.
    std::string out_path{};  // a file such as /dev/full
    // The value -1 selects the file that ends up in Finished::err. With a descriptor here
    // Finished::err stays empty, and the caller gets the text from Terminal::written().
    int err_fd = -1;       // a terminal's end
    std::string folder{};  // the working folder; the test's own when empty
};

// Starts the binary, waits for its end and collects status, output and peak memory. The arguments
// are taken by value because the program name and perhaps a worker count are put in front of them.
// The three standard streams are tied to files in a TempDir of their own, so they never appear in
// the folder a test lists or compares afterwards.
Finished verkleinern(std::vector<std::string> arguments, const std::string& input = {}, const Streams& streams_to = {})
{
    TempDir streams;
    const std::string out = streams_to.out_path.empty() ? streams.file("out") : streams_to.out_path;
    const std::string err = streams.file("err"), in = streams.file("in");
    // Standard input is an ordinary file even when input is empty. A run that reads it then meets
    // the end at once instead of waiting on the terminal of the test run.
    test::write_file(in, std::vector<std::uint8_t>(input.begin(), input.end()));
    // The child carries out these actions in the order they are added, before the program is
    // executed. The working folder is therefore already changed when VERKLEINERN is looked up, so
    // a relative path there would be searched for inside streams_to.folder.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!streams_to.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, streams_to.folder.c_str());
    // A descriptor handed in becomes the child's standard error as it is, so the program sees the
    // terminal itself and can behave as it does for a user. Otherwise the text goes to a file that
    // is read after the end.
    if (streams_to.err_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams_to.err_fd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The count the test run chose, unless a test names its own: the later -j wins.
    if (const std::optional<unsigned> jobs = test::chosen_worker_count())
        arguments.insert(arguments.begin(), {"-j", std::to_string(*jobs)});
    // The program name goes in last, so it lands at index 0 and pushes -j and its number to 1 and
    // 2. Swapping the two insertions would make "-j" the program's name.
    arguments.insert(arguments.begin(), VERKLEINERN);
    // These pointers lead into the strings of arguments, so that vector must not change from here
    // until the process has been started. Another insertion could move the strings and leave the
    // pointers dangling.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // The argument list has no length of its own; the null pointer marks its end.
    argv.push_back(nullptr);
    pid_t pid = 0;
    Finished finished;
    // posix_spawn returns an error number and not -1, so 0 is the one value that means a child
    // exists. On failure there is nothing to wait for, and finished keeps its status of -1.
    if (posix_spawn(&pid, VERKLEINERN, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // wait4 fills this for the one child it reaps. The totals of getrusage for all children
        // would mix in the larger peak of some earlier run and spoil the memory test.
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        // WEXITSTATUS has a meaning only after a normal exit. A process ended by a signal, as by
        // abort(), is reported as -1.
        finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Linux counts this field in kilobytes, which is why the memory test compares it with 100
        // * 1024 for 100 MB.
        finished.peak_kilobytes = usage.ru_maxrss;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (streams_to.out_path.empty()) {
        const auto o = test::read_file(out);
        finished.out.assign(o.begin(), o.end());
    }
    if (streams_to.err_fd < 0) {
        const auto e = test::read_file(err);
        finished.err.assign(e.begin(), e.end());
    }
    return finished;
}

// Writes an uncompressed 24-bit picture, so its file size can be worked out by hand: 54 bytes of
// headers plus the rows, each padded to a multiple of four bytes. A picture of 40 x 30 takes 54 +
// 30 * 120 = 3654 bytes and one of 20 x 15 takes 954. The summary tests count on these figures.
void put_bmp(const TempDir& dir, const std::string& name, std::int32_t width, std::int32_t height)
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, width, height);
    // The inner x counts bytes and not pixels, hence width * 3. The value wraps at 256, which
    // gives a pattern that changes along rows and columns, so a shifted or swapped row would not
    // go unnoticed in a comparison of bytes.
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width * 3; ++x)
            raster.row(y)[x] = static_cast<std::uint8_t>(x * 7 + y);
    test::write_file(dir.path() / name, encode_bmp(raster));
}

// f0.bmp, f1.bmp, ...
std::string numbered_bmp(int i)
{
    // With a single digit the names sort in the order of i. From 10 on they would not, since
    // "f10.bmp" comes before "f2.bmp"; the tests that rely on the order stay below ten.
    std::string name = "f";
    name += std::to_string(i);
    return name += ".bmp";
}

// Reads through the project's own decoder, so it serves for sizes and pixels but does not show
// that other programs accept the file. For JPEG and PNG results the tests use libjpeg and libpng.
TBitmap read_bmp(const TempDir& dir, const std::string& name)
{
    TBitmap raster;
    decode_bmp(test::read_file(dir.path() / name), raster);
    return raster;
}

TEST(Verkleinern, ShrinksEveryBmpIntoTheNewFolder)
{
    TempDir dir;
    put_bmp(dir, "a.bmp", 40, 30);
    put_bmp(dir, "sub/b.bmp", 21, 11);
    // Without -r only the files directly in the folder count, so sub/b.bmp is neither worked on
    // nor given a result folder, as the last check of this part shows.
    const Finished top = verkleinern({"--percent", "50", "--lang", "en", dir.folder()});
    EXPECT_EQ(top.status, 0) << top.err;
    // The sizes are 3654 / 1024 = 3.57, shown as 3.6 KB, and 954, which stays in bytes because it
    // is below 1024. The summary goes to standard output and the progress to standard error, so
    // each can be checked alone.
    EXPECT_EQ(top.out, "All images have been resized.\n1 image, 3.6 KB \u2192 954 bytes, in the folder \"Neu\"\n");
    EXPECT_EQ(top.err, "1/1 " + dir.file("a.bmp") + "\n");
    EXPECT_EQ(read_bmp(dir, "Neu/a.bmp").width(), 20);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "sub/Neu"));

    // This run finds Neu/a.bmp from the first one in its way. It must neither take that file as a
    // source nor refuse to replace it, so the count stays at the two originals.
    const Finished all = verkleinern({"-r", "-q", "-x", "10", "--lang", "de", dir.folder()});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_TRUE(all.out.starts_with("Alle Fotos wurden verkleinert.\n2 Bilder, ")) << all.out;
    EXPECT_EQ(all.err, "");
    const TBitmap b = read_bmp(dir, "sub/Neu/b.bmp");
    EXPECT_EQ(b.width(), 10);
    EXPECT_EQ(b.height(), 5);  // 11 × 10 div 21
}

std::vector<std::string> progress_paths(const std::string& err);

// Every regular file below folder, by its path within it, in name order.
std::vector<std::string> files_below_of(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& [name, bytes] : test::file_tree(folder))
        names.push_back(name);
    return names;
}

// Every file below the folder.
std::vector<std::string> files_below(const TempDir& dir)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        if (entry.is_regular_file())
            files.push_back(std::filesystem::relative(entry.path(), dir.path()).string());
    // A directory is listed in no particular order, so the names are sorted by their bytes.
    // Capitals come before small letters: "Neu/a.bmp" stands before "a.bmp", and expected lists
    // have to follow that.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(Verkleinern, ARepeatedRunLeavesExactlyTheResultsOfOne)
{
    using Files = std::vector<std::string>;
    // Both ways of naming results are tried, since each puts files where the next -r run finds
    // them. A run that took its own results as sources would leave Neu/Neu/a.bmp or
    // klein_klein_a.bmp behind.
    for (const auto& [mode, results] : {std::pair{"--folder=Neu", Files{"Neu/a.bmp", "sub/Neu/b.bmp"}},
                                        std::pair{"--prefix=klein", Files{"klein_a.bmp", "sub/klein_b.bmp"}}}) {
        TempDir dir;
        put_bmp(dir, "a.bmp", 40, 30);
        put_bmp(dir, "sub/b.bmp", 21, 11);
        for (int run = 0; run < 2; ++run) {
            const Finished done = verkleinern({"-r", mode, "--lang", "en", dir.folder()});
            EXPECT_EQ(done.status, 0) << done.err;
            // Only the two sources are worked on and counted, both times.
            EXPECT_EQ(progress_paths(done.err), (Files{dir.file("a.bmp"), dir.file("sub/b.bmp")}))
                << mode << " run " << run;
        }
        // The folder has to hold the results and the two sources and nothing else. The list is
        // sorted again after the sources are added because files_below() returns its names sorted.
        Files expected = results;
        expected.insert(expected.end(), {"a.bmp", "sub/b.bmp"});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files_below(dir), expected) << mode;
    }
}

TEST(Verkleinern, FilesAndFoldersNamedAreWorkedOnInTheOrderGiven)
{
    TempDir dir;
    put_bmp(dir, "a.bmp", 8, 8);
    put_bmp(dir, "album/b.bmp", 8, 8);
    put_bmp(dir, "album/c.bmp", 8, 8);
    put_bmp(dir, "d.bmp", 8, 8);
    // A file named is taken whatever the types say; a folder only has the types asked for.
    const Finished done = verkleinern({"-t", "jpg", "--lang", "en", dir.file("d.bmp"), dir.file("album"),
                                       dir.file("a.bmp"), dir.file("d.bmp")});
    // Three rules show in one run: the named bitmaps are taken although -t asks for jpg, the album
    // gives nothing because it holds only bitmaps, and d.bmp, named twice, appears once at the
    // place of its first mention.
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(progress_paths(done.err), (std::vector<std::string>{dir.file("d.bmp"), dir.file("a.bmp")}));
    // Half of 8 is 4: a run without a size option halves the picture.
    EXPECT_EQ(read_bmp(dir, "Neu/d.bmp").width(), 4);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "album/Neu"));

    const Finished all = verkleinern({"--lang", "en", dir.file("d.bmp"), dir.file("album")});
    std::vector<std::string> album = {dir.file("album/b.bmp"), dir.file("album/c.bmp")};
    std::vector<std::string> listed = progress_paths(all.err);
    // The checks below index the list and sort from its second entry, so a wrong length has to end
    // the test here.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], dir.file("d.bmp"));
    std::sort(listed.begin() + 1, listed.end());  // the folder's own order
    EXPECT_EQ(std::vector<std::string>(listed.begin() + 1, listed.end()), album);

    // A file no codec reads fails with a clear message; a path that is not there stops before anything.
    test::write_file(dir.path() / "notes.txt", std::vector<std::uint8_t>{'h', 'i'});
    const Finished unreadable = verkleinern({"-q", "--lang", "en", dir.file("notes.txt")});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.err, "verkleinern: The format of this file cannot be read: " + dir.file("notes.txt") + ".\n");
    // The path that exists comes first, yet the missing one ends the run with status 2, the status
    // of a wrong command line. A file that is there but cannot be read gives 1, as just above.
    const Finished missing = verkleinern({"-q", "--lang", "en", dir.file("a.bmp"), dir.file("gone.jpg")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("\"" + dir.file("gone.jpg") + "\" is neither a file nor a folder"), std::string::npos);
}

TEST(Verkleinern, PathsFromAListOrStandardInput)
{
    TempDir dir;
    for (const char* name : {"a.bmp", "with space.bmp", "new\nline.bmp"})
        put_bmp(dir, name, 8, 8);
    // The blank line at the end must be passed over and not be taken as an empty path. The third
    // picture is missing from this list because its name contains the line break that separates
    // entries here.
    const std::string lines = dir.file("a.bmp") + "\n" + dir.file("with space.bmp") + "\n\n";
    test::write_file(dir.path() / "list.txt", std::vector<std::uint8_t>(lines.begin(), lines.end()));
    const Finished from_file = verkleinern({"--files-from", dir.file("list.txt"), "--lang", "en"});
    EXPECT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_EQ(progress_paths(from_file.err), (std::vector<std::string>{dir.file("a.bmp"), dir.file("with space.bmp")}));

    // NUL-separated, as find -print0 writes, on standard input: any name goes.
    std::string nul_list = dir.file("new\nline.bmp");
    // The separator is appended as a single character. Written inside the string literal it would
    // end the text there and be lost.
    nul_list += '\0';
    const Finished from_input = verkleinern({"-q", "-0", "--files-from=-", "--prefix=k", "--lang", "en"}, nul_list);
    EXPECT_EQ(from_input.status, 0) << from_input.err;
    EXPECT_EQ(read_bmp(dir, "k_new\nline.bmp").width(), 4);
    // Only the listed file may have a result. If the option were ignored and the folder searched
    // instead, a.bmp would have one too.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "k_a.bmp"));

    // From a pipe, as a shell hands over --files-from <(find …): the list waits in it.
    int pipe_ends[2];
    // Both ends are inherited by the child. The write end is therefore closed before the run
    // starts; left open, the reader would wait forever for an end of file. The list is written
    // before anybody reads, so it must fit into the pipe's buffer, which these two short paths do.
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ASSERT_EQ(::write(pipe_ends[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ::close(pipe_ends[1]);
    // The child inherits the read end under the same number, so this path opens the pipe from
    // inside the child as well.
    const std::string list = "/dev/fd/" + std::to_string(pipe_ends[0]);
    const Finished from_pipe = verkleinern({"-q", "--files-from", list, "--prefix=p", "--lang", "en"});
    ::close(pipe_ends[0]);
    EXPECT_EQ(from_pipe.status, 0) << from_pipe.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "p_a.bmp"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "p_with space.bmp"));
}

TEST(Verkleinern, UpdateDoesOnlyWhatIsMissing)
{
    TempDir dir;
    put_bmp(dir, "a.bmp", 8, 8);
    put_bmp(dir, "b.bmp", 8, 8);
    // The first --update run finds no results and makes both. No language is given because only
    // the status matters here.
    EXPECT_EQ(verkleinern({"-q", "--update", dir.folder()}).status, 0);
    const Finished again = verkleinern({"--update", "--lang", "en", dir.folder()});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "All results are already up to date; nothing was written.\n");
    EXPECT_TRUE(progress_paths(again.err).empty());

    // A source changed after its result is done again; the other is counted as skipped.
    const timespec later[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    // The two entries are the access and the modification time. Setting the result far into the
    // past and its source to the present makes the result the older of the two, and a.bmp has to
    // be done again. b.bmp keeps its newer result and is counted as current.
    const timespec earlier[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("Neu/a.bmp").c_str(), earlier, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("a.bmp").c_str(), later, 0), 0);
    const Finished one = verkleinern({"--update", "--lang", "de", dir.folder()});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(progress_paths(one.err), std::vector<std::string>{dir.file("a.bmp")});
    EXPECT_TRUE(one.out.starts_with("1 Foto verkleinert, 1 schon aktuell.\n1 Bild, ")) << one.out;
}

// The bytes of every file below the folder, by their path inside it.
TEST(Verkleinern, AListSplitAcrossWorkersByGnuParallelGivesWhatOneRunGives)
{
    // The README's recipe for libraries that outgrow one machine, with two
    // local workers in place of ssh hosts.
    TempDir one, split;
    for (const TempDir* dir : {&one, &split}) {
        // Odd numbers become files such as "album f1.bmp" in the folder itself, with a space in
        // the name, and even ones go into the sub-folder tag. The recipe thus has to pass on names
        // with spaces and to write into two result folders. Each picture has its own size, so a
        // mixed-up result would show.
        for (int i = 0; i < 7; ++i)
            put_bmp(*dir, (i % 2 ? "album " : "tag/") + numbered_bmp(i), 20 + i, 12 + i);
    }
    const Finished local = verkleinern({"-q", "-r", one.folder()});
    ASSERT_EQ(local.status, 0) << local.err;

    // find leaves out what lies in a folder Neu, because every file handed over by name counts as
    // a source. NUL separators keep the spaces intact, and -X puts several paths on one command
    // line, so each of the two jobs is one run over part of the list.
    const std::string recipe = "find '" + split.path().string() +
                               "' -type f -name '*.bmp' -not -path '*/Neu/*' -print0 | "
                               "parallel --will-cite -0 -X -j2 '" VERKLEINERN "' -q --update";
    ASSERT_EQ(std::system(recipe.c_str()), 0);
    EXPECT_EQ(test::file_tree(split.path()), test::file_tree(one.path()));

    // Run again: everything is up to date, nothing is written.
    const auto before = std::filesystem::last_write_time(split.path() / "tag" / "Neu" / numbered_bmp(0));
    ASSERT_EQ(std::system(recipe.c_str()), 0);
    EXPECT_EQ(std::filesystem::last_write_time(split.path() / "tag" / "Neu" / numbered_bmp(0)), before);
    EXPECT_EQ(test::file_tree(split.path()), test::file_tree(one.path()));
}

TEST(Verkleinern, PrefixModeAndTypeFilter)
{
    TempDir dir;
    put_bmp(dir, "a.bmp", 8, 8);
    // A filter that leaves nothing gives a message even with -q, which silences only the progress.
    EXPECT_EQ(verkleinern({"-q", "-t", "jpg", "--lang", "en", dir.folder()}).err, "No matching files were found.\n");
    const Finished done = verkleinern({"-q", "--prefix", "klein", "-p", "25", dir.folder()});
    EXPECT_EQ(done.status, 0);
    // A quarter of 8 pixels is 2, and the prefix is joined to the name with an underscore.
    EXPECT_EQ(read_bmp(dir, "klein_a.bmp").width(), 2);
}

TEST(Verkleinern, ExitStatusTellsWhatHappened)
{
    TempDir dir;
    // Two kinds of failure have separate numbers: 1 when the command line was understood but a
    // file failed or nothing was found, and 2 when the command line itself is refused.
    EXPECT_EQ(verkleinern({"--lang", "en", dir.folder()}).status, 1);  // nothing to do
    EXPECT_EQ(verkleinern({"--percent", "0", dir.folder()}).status, 2);
    EXPECT_EQ(verkleinern({"--folder", "a", "--prefix", "b", dir.folder()}).status, 2);
    EXPECT_EQ(verkleinern({"--whatever"}).status, 2);
    const Finished missing = verkleinern({"--lang", "de", dir.file("missing")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "verkleinern: \"" + dir.file("missing") +
                               "\" ist weder eine Datei noch ein Ordner\nAlle Optionen zeigt 'verkleinern --help'.\n");
    const Finished help = verkleinern({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--subfolders"), std::string::npos);

    // An empty folder name would put the result at the path of its source, so it is refused as a
    // wrong option before any file is touched.
    const Finished no_name = verkleinern({"--folder", "", "--lang", "en", dir.folder()});
    EXPECT_EQ(no_name.status, 2);
    EXPECT_NE(no_name.err.find("Please enter a name for the new directory"), std::string::npos);
}

TEST(Verkleinern, AFailureEndsTheRunAndKeepsEarlierResults)
{
    TempDir dir;
    put_bmp(dir, "a/good.bmp", 8, 8);
    // Fourteen bytes are as long as a bitmap file header but do not start with "BM". That gives
    // the message about an invalid image; a file that starts with "BM" and then breaks off gives
    // "Stream read error." in a later test.
    test::write_file(dir.path() / "b" / "bad.bmp", std::vector<std::uint8_t>{'N', 'O', 'T', 'B', 'M', 'P', 0, 0, 0, 0, 0, 0, 0, 0});
    const Finished run = verkleinern({"-r", "-q", "--lang", "en", dir.folder()});
    EXPECT_EQ(run.status, 1);
    // The summary belongs to runs that came through, so standard output has to stay empty here.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "verkleinern: " + dir.file("b/bad.bmp") + ": Bitmap image is not valid.\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "b/Neu/bad.bmp"));
    EXPECT_EQ(test::read_file(dir.path() / "b/bad.bmp").size(), 14u);
}

// PNG through libpng's own simplified interface, apart from our codec.
void write_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows follow one another without padding. ASSERT_TRUE
    // leaves only this helper and not the calling test; it also needs a function returning void,
    // which is why nothing is returned.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) << image.message;
}

std::vector<std::uint8_t> read_png(const std::string& path, int& width, int& height)
{
    // The structure starts at zero, so a file that cannot be opened gives a size of 0 x 0 and no
    // pixels. Callers check the size before they look at the pixels.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint8_t> rgb;
    if (png_image_begin_read_from_file(&image, path.c_str())) {
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgb;
}

// Red on the left half, transparent black on the right, as icons store their corners.
void put_half_transparent_png(const TempDir& dir, const std::string& name)
{
    // The border between the halves lies between columns 3 and 4. Halved to 4 x 2, every 2 x 2
    // block falls wholly on one side, so the expected colours are exact and no mixed pixel has to
    // be allowed for.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            rgba.insert(rgba.end(), {std::uint8_t(x < 4 ? 255 : 0), 0, 0, std::uint8_t(x < 4 ? 255 : 0)});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 8;
    image.height = 4;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, dir.file(name).c_str(), 0, rgba.data(), 0, nullptr));
}

TEST(Verkleinern, TransparencyIsLaidOverWhiteOrKeptOnRequest)
{
    TempDir dir;
    put_half_transparent_png(dir, "icon.png");
    ASSERT_EQ(verkleinern({"-q", "--prefix=white", dir.folder()}).status, 0);
    int width = 0, height = 0;
    const std::vector<std::uint8_t> white = read_png(dir.file("white_icon.png"), width, height);
    ASSERT_EQ(width, 4);
    // Twelve bytes are the first row of the result, four pixels of three bytes: two red ones and
    // two that were transparent black and must come out white, not black.
    EXPECT_EQ(std::vector<std::uint8_t>(white.begin(), white.begin() + 12),
              (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}));

    for (const char* format : {"png", "webp"}) {
        SCOPED_TRACE(format);
        const std::string prefix = std::string("kept_") + format;
        ASSERT_EQ(verkleinern({"-q", "--keep-transparency", "--to", format, "--prefix", prefix, dir.file("icon.png")})
                      .status,
                  0);
        const std::vector<std::uint8_t> file = test::read_file(dir.file(prefix + "_icon." + format));
        const FormatTable& table = format_table();
        // The codec is looked up by the file name's ending and opens the written bytes, so the
        // check sees what is stored in the file. A layout of bgra then tells that the alpha
        // channel survived.
        const auto reader = table[*codec_for_path(table, std::string(".") + format)].create({})->open(file, {});
        EXPECT_EQ(reader->header().layout, RowLayout::bgra);
        RasterRows rows(4, 2, RowLayout::bgra);
        reader->read(1, rows);
        const TBitmap kept = rows.take();
        // With four bytes for each pixel in the order blue, green, red, alpha, index 3 is the
        // alpha of the first pixel, index 15 that of the fourth and index 2 the red of the first.
        EXPECT_EQ(kept.row(0)[3], 255);   // the red half stays opaque
        EXPECT_EQ(kept.row(0)[15], 0);    // the other stays transparent
        EXPECT_GE(kept.row(0)[2], 250);   // and red is red, not darkened (WebP is lossy)
    }

    // A JPEG holds no alpha: laid over white as always.
    ASSERT_EQ(verkleinern({"-q", "--keep-transparency", "--to", "jpg", dir.file("icon.png")}).status, 0);
    const auto jpeg = test::libjpeg_decode(test::read_file(dir.file("Neu/icon.jpg")));
    EXPECT_EQ(jpeg.components, 3);
    EXPECT_GT(jpeg.pixels[3 * 3], 240);  // the fourth pixel of the first row: white
}

TEST(Verkleinern, JpegAndPngResultsDecodeElsewhereAtTheRightSize)
{
    TempDir dir;
    const std::vector<std::uint8_t> source = test::ramp_pixels(64, 48);
    test::write_file(dir.path() / "a.jpg", test::libjpeg_encode(64, 48, source));
    // The upper-case ending has to be recognised and kept in the result's name, and the
    // progressive coding has to be carried over to the result.
    test::write_file(dir.path() / "sub/b.JPEG", test::libjpeg_encode(64, 48, source, {.progressive = true}));
    write_png(dir.file("c.png"), 64, 48, source);
    const Finished run = verkleinern({"-r", "-q", "--percent", "50", "--lang", "en", dir.folder()});
    ASSERT_EQ(run.status, 0) << run.err;

    const test::LibjpegImage a = test::libjpeg_decode(test::read_file(dir.path() / "Neu/a.jpg"));
    EXPECT_EQ(a.width, 32);
    EXPECT_EQ(a.height, 24);
    EXPECT_FALSE(a.multiple_scans);
    const test::LibjpegImage b = test::libjpeg_decode(test::read_file(dir.path() / "sub/Neu/b.JPEG"));
    EXPECT_EQ(b.width, 32);
    EXPECT_TRUE(b.multiple_scans);  // progressive exactly when the source was

    // PNG is lossless: every pixel is the rounded mean of its 2 × 2 block.
    int width = 0, height = 0;
    const std::vector<std::uint8_t> c = read_png(dir.file("Neu/c.png"), width, height);
    ASSERT_EQ(width, 32);
    ASSERT_EQ(height, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                // Adding 2 before the division by 4 rounds to the nearest value, with halves going
                // up: the samples 10, 10, 11, 11 add up to 42, and (42 + 2) / 4 is 11, where 42 /
                // 4 would give 10. The source index takes row 2 * y + dy of 64 pixels and column 2
                // * x + dx.
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += source[((2 * y + dy) * 64 + 2 * x + dx) * 3 + ch];
                ASSERT_EQ(c[(y * 32 + x) * 3 + ch], (sum + 2) / 4) << x << "," << y;
            }
    // JPEG is lossy: its colours stay close to the exact result.
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(a.at(16, 12)[ch], c[(12 * 32 + 16) * 3 + ch], 12);
}

// A result's bytes with the write time of a PNG blanked, so that two runs compare.
std::vector<std::uint8_t> without_write_time(std::vector<std::uint8_t> bytes)
{
    const std::string_view time_chunk("tIME");
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A PNG chunk has its type name in front of the data. Behind "tIME" come 7 bytes of time and 4
    // of checksum, and both change with the clock, so 11 bytes are blanked. The count is cut to
    // what is left in a short file, and bytes without such a chunk, as those of a bitmap, come
    // back unchanged.
    if (const auto at = text.find(time_chunk); at != std::string_view::npos)
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4), std::min<std::size_t>(11, bytes.size() - at - 4), 0);
    return bytes;
}

// The entries a run worked on, in its order, from its one-line-per-file progress.
std::vector<std::string> progress_paths(const std::string& err)
{
    std::vector<std::string> paths;
    std::istringstream lines(err);
    // A progress line looks like "3/12 /folder/a.bmp", with a slash before its first space.
    // "verkleinern: /folder/a.bmp: ..." has the space first and is left out, and so are plain
    // sentences. The path is cut at the first space only, so spaces inside it survive. A line that
    // opens with a path would be accepted too, so this helper suits runs that print no list of
    // failed or partly read files.
    for (std::string line; std::getline(lines, line);) {
        if (const auto space = line.find(' '); space != std::string::npos && line.find('/') < space)
            paths.push_back(line.substr(space + 1));
    }
    return paths;
}

// A mixed tree of photos, the same in every folder it is made in.
void put_mixed_tree(const TempDir& dir)
{
    // libpng creates no folders, so the one for the PNG files must exist before write_png() is
    // called.
    std::filesystem::create_directories(dir.path() / "sub" / "deeper");
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        // The three rounds give 40 x 30, 49 x 35 and 58 x 40. Odd sizes together with 37 percent
        // make the scaling round, so workers that split the rows differently would show a
        // difference.
        const int width = 40 + i * 9, height = 30 + i * 5;
        const auto pixels = test::ramp_pixels(width, height);
        test::write_file(dir.path() / ("b" + n + ".jpg"), test::libjpeg_encode(width, height, pixels));
        test::write_file(dir.path() / "sub" / ("p" + n + ".jpeg"),
                         test::libjpeg_encode(width, height, pixels, {.progressive = true}));
        write_png(dir.file("sub/deeper/c" + n + ".png"), width, height, pixels);
        put_bmp(dir, "d" + n + ".bmp", 17 + i, 13 + i);
    }
}

TEST(Verkleinern, OneOrFourWorkersWriteTheSameFiles)
{
    TempDir one, four;
    put_mixed_tree(one);
    put_mixed_tree(four);
    const Finished by_one = verkleinern({"-r", "-j", "1", "-p", "37", one.folder()});
    const Finished by_four = verkleinern({"-r", "-j", "4", "-p", "37", four.folder()});
    ASSERT_EQ(by_one.status, 0) << by_one.err;
    ASSERT_EQ(by_four.status, 0) << by_four.err;
    const std::vector<std::string> entries = progress_paths(by_one.err);
    // Three rounds of four files each. The check also keeps the loop below from passing over an
    // empty list.
    EXPECT_EQ(entries.size(), 12u);
    for (const std::string& path : entries) {
        const std::filesystem::path relative = std::filesystem::relative(path, one.path());
        // The two trees lie in different folders, so results are matched by their path inside the
        // tree. Each source has its result in a folder Neu beside it.
        const std::filesystem::path result = relative.parent_path() / "Neu" / relative.filename();
        const auto by_one_bytes = test::read_file(one.path() / result);
        ASSERT_FALSE(by_one_bytes.empty()) << result;
        // Only the time stamp in a PNG may differ between the two runs; the rest must agree to the
        // byte.
        EXPECT_EQ(without_write_time(by_one_bytes), without_write_time(test::read_file(four.path() / result)))
            << result;
    }
}

TEST(Verkleinern, AFailureWithFourWorkersLeavesWhatOneWorkerLeaves)
{
    std::vector<std::string> messages;
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        TempDir dir;
        for (int i = 0; i < 9; ++i)
            put_bmp(dir, numbered_bmp(i), 30, 20);
        // The fifth of nine pictures is replaced by a file that starts like a bitmap and then
        // breaks off. With four workers, later pictures may be in progress or finished when the
        // error is found, and none of them may leave a result.
        test::write_file(dir.path() / "f4.bmp", std::vector<std::uint8_t>{'B', 'M', 1, 2, 3});
        const Finished run = verkleinern({"-j", jobs, "--lang", "en", dir.folder()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        const std::vector<std::string> seen = progress_paths(run.err);
        ASSERT_FALSE(seen.empty());
        // Progress must stop with the failing entry even if other workers have gone further, so
        // the last path shown names the culprit.
        EXPECT_EQ(seen.back(), dir.file("f4.bmp"));
        // The text ends with a line break, so the search for the one before it starts a character
        // earlier, at size - 2. Started at the end it would find the final break and yield an
        // empty line.
        const std::string last_line = run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
        EXPECT_TRUE(last_line.starts_with("verkleinern: " + dir.file("f4.bmp") + ": ")) << last_line;
        // Only the text behind the last colon is kept. The path in front names a different
        // temporary folder in each round and would make the two messages unequal.
        messages.push_back(last_line.substr(last_line.rfind(": ") + 2));
        // Exactly the entries before the failing one have their results; no temporary file stays.
        std::set<std::string> expected, written;
        // The bound leaves out the last entry seen, which is the one that failed.
        for (std::size_t i = 0; i + 1 < seen.size(); ++i)
            expected.insert(std::filesystem::path(seen[i]).filename().string());
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "Neu"))
            written.insert(entry.path().filename().string());
        EXPECT_EQ(written, expected);
        for (const std::string& name : written)
            EXPECT_EQ(read_bmp(dir, "Neu/" + name).width(), 15) << name;
    }
    EXPECT_EQ(messages[0], "Stream read error.\n");
    EXPECT_EQ(messages[1], messages[0]);
}

// A small file system of the test's own over dir, so that a full disk, a
// read-only folder or one without extended attributes (ramfs, which takes no
// size) can be made for real; skipped where mounting is not allowed.
class OwnFileSystem {
public:
    // The mount covers whatever dir held before, so files have to be put there after construction.
    // The object must be declared after its TempDir: it is then destroyed first, and the folder is
    // unmounted before it is removed.
    OwnFileSystem(const TempDir& dir, const char* size, const char* type = "tmpfs") : path_(dir.path())
    {
        const std::string options = size != nullptr ? std::string("size=") + size : std::string();
        // Mounting needs a privilege that many test machines do not give. A failure is only
        // recorded; each test asks mounted() and skips itself.
        mounted_ = ::mount(type, path_.c_str(), type, 0, options.c_str()) == 0;
    }
    ~OwnFileSystem()
    {
        // MNT_DETACH takes the mount out of the tree at once, even if something still has a file
        // open in it, where a plain unmount would fail with the folder busy.
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time, so there are none.
    OwnFileSystem(const OwnFileSystem&) = delete;
    OwnFileSystem& operator=(const OwnFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    // Changes the existing mount instead of adding a second one, so what was written before stays
    // visible. From then on the test cannot write there either, and all files must be in place
    // first.
    bool make_read_only() const
    {
        return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
};

TEST(Verkleinern, AFullDiskLeavesSourcesEarlierResultsWholeAndNoTemporaryFile)
{
    TempDir dir;
    OwnFileSystem disk(dir, "400k");
    if (!disk.mounted())
        GTEST_SKIP() << "no permission to mount a file system";
    for (int i = 0; i < 6; ++i)
        put_bmp(dir, numbered_bmp(i), 100, 100);  // 30 kB each
    // Six sources of 30054 bytes and this filler of 153600 take 333924 of the 409600 bytes. That
    // leaves 75676, while a result of 90 x 90 takes 54 + 90 * 272 = 24534. At most three of the
    // six results fit, so the disk is certain to fill up during the run.
    test::write_file(dir.path() / "filler", std::vector<std::uint8_t>(150 * 1024));
    const auto before = test::file_tree(dir.path());
    const Finished run = verkleinern({"-j", "4", "-p", "90", "--lang", "en", dir.folder()});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.ends_with(": Stream write error.\n")) << run.err;
    const std::vector<std::string> seen = progress_paths(run.err);
    const auto after = test::file_tree(dir.path());
    // at() throws if a source has vanished, so a deleted file fails the test as surely as a
    // changed one.
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(after.at(name), bytes) << name;  // sources untouched
    // Results of the entries before the failing one, whole; nothing else.
    std::size_t results = 0;
    for (const auto& [name, bytes] : after) {
        if (before.contains(name))
            continue;
        ASSERT_TRUE(name.starts_with("Neu/f")) << name;
        EXPECT_EQ(read_bmp(dir, name).width(), 90) << name;
        ++results;
    }
    // The last path shown belongs to the result that did not fit and has no file, so there is one
    // more entry than there are results.
    EXPECT_EQ(results + 1, seen.size());
}

TEST(Verkleinern, WithoutExtendedAttributesAHiddenListTellsTheResults)
{
    TempDir dir;
    // No size is given, so the mount gets an empty option string.
    OwnFileSystem disk(dir, nullptr, "ramfs");
    if (!disk.mounted())
        GTEST_SKIP() << "no permission to mount a file system";
    put_bmp(dir, "a.bmp", 20, 20);
    put_bmp(dir, "Neu/own.bmp", 30, 30);  // an original in a folder named like the result folder
    // The second round is the real test: without attributes on the files, the run has to learn
    // from the hidden list that Neu/a.bmp is a result, and still take Neu/own.bmp in the same
    // folder as an original.
    for (int run = 0; run < 2; ++run) {
        const Finished done = verkleinern({"-r", "--lang", "en", dir.folder()});
        EXPECT_EQ(done.status, 0) << done.err;
        EXPECT_EQ(progress_paths(done.err), (std::vector<std::string>{dir.file("a.bmp"), dir.file("Neu/own.bmp")}))
            << "run " << run;
    }
    // Each folder that receives results has a list of its own. Neu/own.bmp is an original, so its
    // result goes one level deeper, into Neu/Neu. A second run that took results for sources would
    // add more names to this list.
    EXPECT_EQ(files_below(dir),
              (std::vector<std::string>{"Neu/.fotos-verkleinern-results", "Neu/Neu/.fotos-verkleinern-results",
                                        "Neu/Neu/own.bmp", "Neu/a.bmp", "Neu/own.bmp", "a.bmp"}));
    EXPECT_EQ(read_bmp(dir, "Neu/own.bmp").width(), 30);
}

TEST(Verkleinern, AReadOnlyFolderIsReportedAndNothingChanges)
{
    TempDir dir;
    OwnFileSystem disk(dir, "1m");
    if (!disk.mounted())
        GTEST_SKIP() << "no permission to mount a file system";
    put_bmp(dir, "a.bmp", 20, 20);
    ASSERT_TRUE(disk.make_read_only());
    const auto before = test::file_tree(dir.path());
    // The two ways of naming results fail at different steps: here the folder Neu cannot be
    // created, and below, with a prefix, the file beside the source cannot. Each message names the
    // path that could not be made.
    const Finished folder = verkleinern({"-q", "--lang", "en", dir.folder()});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "verkleinern: " + dir.file("a.bmp") + ": " + dir.file("Neu") + ": File access denied.\n");
    const Finished prefix = verkleinern({"-q", "--prefix", "klein", "--lang", "en", dir.folder()});
    EXPECT_EQ(prefix.status, 1);
    EXPECT_EQ(prefix.err, "verkleinern: " + dir.file("a.bmp") + ": Cannot create file " + dir.file("klein_a.bmp") + ".\n");
    EXPECT_EQ(test::file_tree(dir.path()), before);
}

TEST(Verkleinern, AFileWhereTheNewFolderShouldBeEndsTheRunBeforeAnythingIsWritten)
{
    TempDir dir;
    put_bmp(dir, "a.bmp", 20, 20);
    // A plain file takes the name the result folder would need. The run must report it and neither
    // delete nor replace it.
    test::write_file(dir.path() / "Neu", std::vector<std::uint8_t>{1, 2, 3});
    const auto before = test::file_tree(dir.path());
    const Finished run = verkleinern({"-q", "--lang", "en", dir.folder()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "verkleinern: " + dir.file("a.bmp") + ": " + dir.file("Neu") + ": I/O error 183.\n");
    EXPECT_EQ(test::file_tree(dir.path()), before);
}

TEST(Verkleinern, NoResultReplacesAnotherFile)
{
    TempDir dir;
    // --folder .. wrote the result of top/sub/a.bmp over top/a.bmp; longer paths lead out of the tree.
    put_bmp(dir, "top/a.bmp", 20, 20);
    put_bmp(dir, "top/sub/a.bmp", 10, 10);
    const auto before = test::file_tree(dir.path());
    // Each of these names could lead a result to a place other than a folder of its own beside the
    // source. "." would put it on top of the source, ".." on a file one level up, "/" at the root,
    // and a prefix with a slash into another folder. All are refused as wrong options, before the
    // first file is read.
    for (const auto& [option, name] : {std::pair{"--folder", ".."}, std::pair{"--folder", "../../.."},
                                       std::pair{"--folder", "/"}, std::pair{"--folder", "."},
                                       std::pair{"--prefix", "../x"}}) {
        const Finished refused = verkleinern({"-r", option, name, "--lang", "en", dir.file("top")});
        EXPECT_EQ(refused.status, 2) << name;
        EXPECT_NE(refused.err.find("The name of the new directory or the prefix must not contain \"/\""),
                  std::string::npos)
            << refused.err;
        EXPECT_EQ(refused.out, "");
    }
    EXPECT_EQ(test::file_tree(dir.path()), before);

    // A result folder that is a link, as an archive can carry: dl/Neu -> ../precious.
    put_bmp(dir, "dl/IMG_0001.bmp", 20, 20);
    put_bmp(dir, "precious/IMG_0001.bmp", 30, 30);
    // The target is relative and is resolved from dl, where the link lies. Followed, it would lead
    // the result of dl/IMG_0001.bmp onto the picture of the same name in precious.
    std::filesystem::create_directory_symlink("../precious", dir.path() / "dl/Neu");
    const auto precious = test::read_file(dir.path() / "precious/IMG_0001.bmp");
    const Finished linked = verkleinern({"-q", "--lang", "en", dir.file("dl")});
    EXPECT_EQ(linked.status, 1);
    EXPECT_NE(linked.err.find("The result folder is a symbolic link and is not used: " + dir.file("dl/Neu")),
              std::string::npos)
        << linked.err;
    EXPECT_EQ(test::read_file(dir.path() / "precious/IMG_0001.bmp"), precious);

    // -r with an original in a folder named like the result folder: Bilder/Neu/x.bmp beside Bilder/x.bmp.
    put_bmp(dir, "Bilder/x.bmp", 20, 20);
    // With -r this file is a source itself, and its path is also where the result of Bilder/x.bmp
    // would go. The original has to win.
    put_bmp(dir, "Bilder/Neu/x.bmp", 30, 30);
    const auto original = test::read_file(dir.path() / "Bilder/Neu/x.bmp");
    const Finished first = verkleinern({"-r", "-q", "--lang", "en", dir.file("Bilder")});
    EXPECT_EQ(first.status, 1);
    EXPECT_NE(first.err.find("The result of " + dir.file("Bilder/x.bmp") + " would overwrite the original " +
                             dir.file("Bilder/Neu/x.bmp")),
              std::string::npos)
        << first.err;
    // With --keep-going only x.bmp fails, on both rounds. Bilder/Neu/x.bmp is still resized, from
    // 30 to 15 pixels, into Bilder/Neu/Neu, and the second round may replace that result because
    // it is one.
    for (int run = 0; run < 2; ++run) {
        const Finished going = verkleinern({"-r", "-q", "--keep-going", "--lang", "en", dir.file("Bilder")});
        EXPECT_EQ(going.status, 1);
        EXPECT_EQ(test::read_file(dir.path() / "Bilder/Neu/x.bmp"), original);
        EXPECT_EQ(read_bmp(dir, "Bilder/Neu/Neu/x.bmp").width(), 15);
    }
    // The five new files are the two sources in dl and precious, the two in Bilder and the single
    // result Bilder/Neu/Neu/x.bmp. The linked folder adds none, since the listing does not descend
    // into links to folders.
    EXPECT_EQ(files_below(dir).size(), before.size() + 5);
}

void put_bytes(const TempDir& dir, const std::string& name, std::vector<std::uint8_t> bytes)
{
    test::write_file(dir.path() / name, bytes);
}

// Stores the lowest byte first, as bitmap headers want it: 30000 is 0x7530 and becomes 30 75 00 00
// with a size of 4. There is no check of the end, so at + size must lie within bytes.
void put_le(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(Verkleinern, SmallFilesDeclaringHugePicturesFailFastWithinLittleMemory)
{
    TempDir dir;
    // A JPEG whose frame header claims 65500 x 65500.
    auto jpeg = test::libjpeg_encode(16, 16, test::ramp_pixels(16, 16));
    // The marker FF C0 opens a baseline frame header. Two bytes of length and one of precision
    // follow, so the height is at i + 5 and i + 6 and the width at i + 7 and i + 8, high byte
    // first. 0xFFDC is 65500. The bound i + 8 keeps the last index inside the file.
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = jpeg[i + 7] = 0xFF;
            jpeg[i + 6] = jpeg[i + 8] = 0xDC;
            break;
        }
    }
    put_bytes(dir, "jpeg/bomb.jpg", jpeg);
    // An 8-bit run-length BMP of 30000 x 30000 whose data ends at once.
    std::vector<std::uint8_t> bmp(54 + 1024 + 2, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    put_le(bmp, 2, static_cast<std::uint32_t>(bmp.size()), 4);
    put_le(bmp, 10, 54 + 1024, 4);
    put_le(bmp, 14, 40, 4);
    // Width and height are written at their places in the header: 900 million pixels are claimed
    // by a file of 1080 bytes.
    put_le(bmp, 18, 30000, 4);
    put_le(bmp, 22, 30000, 4);
    put_le(bmp, 26, 1, 2);
    put_le(bmp, 28, 8, 2);
    put_le(bmp, 30, 1, 4);  // RLE8
    bmp[bmp.size() - 1] = 1;  // end of bitmap
    put_bytes(dir, "bmp/bomb.bmp", bmp);
    // A GIF whose screen and only frame are 65535 x 65535.
    std::vector<std::uint8_t> gif{'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                                  0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0, 0x3B};
    put_bytes(dir, "gif/bomb.gif", gif);
    // A PNG of 60000 x 60000 whose image data is a few bytes of zeros.
    std::filesystem::create_directory(dir.path() / "png");
    write_png(dir.file("png/bomb.png"), 8, 8, std::vector<std::uint8_t>(8 * 8 * 3, 0));
    std::vector<std::uint8_t> png = test::read_file(dir.path() / "png/bomb.png");
    for (int i = 0; i < 4; ++i) {
        // The header chunk comes first: 8 bytes of signature, 4 of length and 4 of type put the
        // width at 16 and the height at 20. PNG stores the high byte first, so 60000, which is
        // 0xEA60, becomes 00 00 EA 60.
        png[16 + i] = static_cast<std::uint8_t>(60000u >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(60000u >> (24 - 8 * i));
    }
    put_bytes(dir, "png/bomb.png", png);

    for (const char* folder : {"jpeg", "bmp", "gif", "png"}) {
        SCOPED_TRACE(folder);
        const Finished run = verkleinern({"-q", "--lang", "en", dir.folder() + folder});
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / folder / "Neu" / "bomb.jpg"));
        EXPECT_FALSE(run.err.empty());
        // The limit is 100 MB. Holding 65500 x 65500 pixels of three bytes would take more than 12
        // GB, so passing means that the declared size was never allocated.
        EXPECT_LT(run.peak_kilobytes, 100 * 1024) << run.err;
    }
    // The limit itself, in the run's language, and lower on request.
    const Finished jpeg_run = verkleinern({"-q", "--lang", "de", dir.folder() + "jpeg"});
    EXPECT_EQ(jpeg_run.err, "verkleinern: " + dir.file("jpeg/bomb.jpg") +
                                ": Das Bild ist zu groß: 65500 x 65500 Pixel, mehr als 400 Megapixel.\n");
    // With the limit at 1 megapixel this picture, at 0.02, passes, while the 2000 x 1000 pixels of
    // the next have 2 and must be refused.
    put_bmp(dir, "small/a.bmp", 200, 100);
    EXPECT_EQ(verkleinern({"-q", "--lang", "en", "--max-megapixels", "1", dir.folder() + "small"}).status, 0);
    put_bmp(dir, "small/b.bmp", 2000, 1000);
    EXPECT_EQ(verkleinern({"-q", "--lang", "en", "--max-megapixels", "1", dir.folder() + "small"}).err,
              "verkleinern: " + dir.file("small/b.bmp") +
                  ": The picture is too large: 2000 x 1000 pixels, more than 1 megapixels.\n");
    // A kept-going run lists it in the run's language too.
    EXPECT_EQ(verkleinern({"-q", "--keep-going", "--lang", "de", "--max-megapixels", "1", dir.folder() + "small"}).err,
              "Einige Fotos konnten nicht verkleinert werden. Alle anderen wurden verkleinert.\n" +
                  dir.file("small/b.bmp") + ": Das Bild ist zu groß: 2000 x 1000 Pixel, mehr als 1 Megapixel.\n");
}

// ---- Photographs -----------------------------------------------------------

const std::string exif_signature("Exif\0\0", 6);

// A JPEG's APP1 segment is shared by several kinds of metadata, and the six bytes in front, "Exif"
// and two zeros, mark it as EXIF. The offsets inside the block count from behind this signature,
// which is why exif_of() takes it off again.
std::vector<std::uint8_t> app1_exif(const std::vector<std::uint8_t>& block)
{
    std::vector<std::uint8_t> data(exif_signature.begin(), exif_signature.end());
    data.insert(data.end(), block.begin(), block.end());
    return data;
}

// The EXIF block of a written JPEG, without its signature; empty when none.
std::vector<std::uint8_t> exif_of(const test::LibjpegMarkers& markers)
{
    // XMP travels in APP1 segments as well, so the signature has to match. A segment must be
    // longer than 6 bytes before the comparison reads that many, and one with nothing behind the
    // signature does not count.
    for (const auto& data : markers.of(JPEG_APP0 + 1))
        if (data.size() > 6 && std::equal(exif_signature.begin(), exif_signature.end(), data.begin()))
            return {data.begin() + 6, data.end()};
    return {};
}

// 64 × 48 as stored: the left half red, the right half blue.
std::vector<std::uint8_t> halves()
{
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            // The colours are split at column 32, so after a turn the position of red and blue
            // tells which way the picture was turned. A plain picture would only show the
            // exchanged sides.
            const bool left = x < 32;
            rgb.insert(rgb.end(), {std::uint8_t(left ? 230 : 20), 20, std::uint8_t(left ? 20 : 230)});
        }
    return rgb;
}

TEST(Verkleinern, PhotosKeepTheirOrientationTagOrAreTurnedUpright)
{
    TempDir dir;
    test::EncodeOptions options;
    options.markers = {{JPEG_APP0 + 1, app1_exif(test::make_exif({.orientation = 6}))}};
    test::write_file(dir.path() / "a.jpg", test::libjpeg_encode(64, 48, halves(), options));

    // By default the pixels stay as stored and the tag says how to show them.
    ASSERT_EQ(verkleinern({"-q", dir.folder()}).status, 0);
    const std::vector<std::uint8_t> kept = test::read_file(dir.path() / "Neu/a.jpg");
    // The stored width is halved from 64 to 32. Had the pixels been turned, the width would be
    // half of 48.
    EXPECT_EQ(test::libjpeg_decode(kept).width, 32);
    const std::vector<std::uint8_t> exif = exif_of(test::libjpeg_markers(kept));
    ASSERT_FALSE(exif.empty());
    const auto first = test::read_exif_directory(exif, test::first_directory_offset(exif));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->fields.size(), 1u);  // the orientation and nothing else of the camera's EXIF
    // 0x0112 is the orientation tag. Its value 6 has to be carried over, because the pixels still
    // lie the way the camera stored them.
    EXPECT_EQ(first->fields.at(0x0112).value, 6u);

    // Turned upright, -x is the width as the photo is seen: the stored left
    // half is now on top, and no tag turns it again.
    ASSERT_EQ(verkleinern({"-q", "--auto-orient", "-x", "800", "--prefix", "up", dir.folder()}).status, 0);
    const std::vector<std::uint8_t> turned = test::read_file(dir.path() / "up_a.jpg");
    const test::LibjpegImage image = test::libjpeg_decode(turned);
    EXPECT_EQ(image.width, 800);
    // The upright picture is 48 wide and 64 high. 64 * 800 / 48 is 1066.7, and the fraction is
    // dropped. Measured on the stored sides, a width of 800 would give a height of 600.
    EXPECT_EQ(image.height, 1066);  // 64 × 800 div 48
    // The two points lie 100 rows from the top and from the bottom, far from the border between
    // the colours in the middle. JPEG blurs such borders, so the limits are loose: more than 200
    // for the strong channel and less than 60 for the other.
    EXPECT_GT(image.at(400, 100)[0], 200);
    EXPECT_LT(image.at(400, 100)[2], 60);
    EXPECT_GT(image.at(400, 966)[2], 200);
    EXPECT_LT(image.at(400, 966)[0], 60);
    EXPECT_TRUE(exif_of(test::libjpeg_markers(turned)).empty());
}

TEST(Verkleinern, ColourProfilesAreKept)
{
    TempDir dir;
    // The length field of a JPEG segment has 16 bits, so one segment holds less than 64 KB. 100000
    // bytes have to be split in two when written and joined in the right order when read.
    const std::vector<std::uint8_t> profile = test::padded_icc(test::wide_gamut_icc(), 100'000);  // two APP2 segments
    test::EncodeOptions options;
    options.icc_profile = profile;
    test::write_file(dir.path() / "a.jpg", test::libjpeg_encode(64, 48, halves(), options));
    test::PngPicture picture;
    picture.width = 8;
    picture.height = 8;
    picture.samples.assign(8 * 8 * 3, 120);
    picture.icc_profile = test::padded_icc(test::wide_gamut_icc(), 600);
    test::write_file(dir.path() / "b.png", test::make_png(picture));

    ASSERT_EQ(verkleinern({"-q", dir.folder()}).status, 0);
    const test::LibjpegMarkers markers = test::libjpeg_markers(test::read_file(dir.path() / "Neu/a.jpg"));
    EXPECT_EQ(markers.of(JPEG_APP0 + 2).size(), 2u);
    EXPECT_EQ(markers.icc_profile, profile);
    // PNG stores the profile compressed in a chunk of its own, so this goes a different way
    // through the writer than the JPEG above and needs its own check.
    EXPECT_EQ(test::png_metadata(test::read_file(dir.path() / "Neu/b.png")).icc_profile, picture.icc_profile);
}

TEST(Verkleinern, ABrokenColourProfileIsLeftOutOfEveryResult)
{
    TempDir dir;
    test::EncodeOptions options;
    options.icc_profile = test::test_icc_profile(1000);
    // A size of 0xFFFFFFFF, and one tag at an offset past the end.
    for (const std::ptrdiff_t at : {0, 136})
        std::fill_n(options.icc_profile.begin() + at, 4, 0xFF);
    // The number of tags stands behind the 128-byte header in bytes 128 to 131, high byte first,
    // so this sets it to 1. The entry starts at 132 with four bytes of signature, which puts its
    // offset at 136, one of the two places overwritten above.
    options.icc_profile[131] = 1;
    test::write_file(dir.path() / "a.jpg", test::libjpeg_encode(64, 48, halves(), options));

    const FormatTable& table = format_table();
    // Each of these formats embeds a profile through its own encoder, so each is written and read
    // back. The run itself must come through with status 0: a broken profile costs the profile and
    // not the picture.
    for (const char* format : {"jpg", "webp", "heic"}) {
        SCOPED_TRACE(format);
        const std::string prefix = std::string("r_") + format;
        ASSERT_EQ(verkleinern({"-q", "--to", format, "--prefix", prefix, dir.file("a.jpg")}).status, 0);
        const std::vector<std::uint8_t> file = test::read_file(dir.file(prefix + "_a." + format));
        const auto reader = table[*codec_for_path(table, std::string(".") + format)].create({})->open(file, {});
        EXPECT_TRUE(reader->header().metadata.icc_profile.empty());
    }
}

// libjxl aborts its process on a profile it builds no transform from; such a
// profile goes to no encoder.
TEST(Verkleinern, AProfileNoTransformCanBeBuiltFromEndsNoRun)
{
    TempDir dir;
    test::EncodeOptions options;
    options.icc_profile = test::icc_without_red_curve();
    test::write_file(dir.path() / "a.jpg", test::libjpeg_encode(64, 48, halves(), options));
    // An abort ends the process by a signal, which verkleinern() reports as -1, so the comparison
    // with 0 is what would catch it.
    ASSERT_EQ(verkleinern({"-q", "--to", "jxl", dir.file("a.jpg")}).status, 0);
    EXPECT_FALSE(test::read_file(dir.path() / "Neu/a.jxl").empty());
}

TEST(Verkleinern, KeepMetadataKeepsTheExifWithoutItsThumbnailAndStripKeepsNothing)
{
    TempDir dir;
    test::EncodeOptions options;
    // The length of 41 is given because a zero byte stands between the name and the XML: 28
    // characters, the zero and 12 more. Without it the string would end at the zero and the packet
    // would be lost.
    const std::vector<std::uint8_t> xmp_segment = [] {
        const std::string text("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }();
    options.markers = {{JPEG_APP0 + 1, app1_exif(test::make_exif({.orientation = 3}))},
                       {JPEG_APP0 + 1, xmp_segment},
                       {JPEG_COM, {'h', 'i'}}};
    options.icc_profile = test::padded_icc(test::wide_gamut_icc(), 1000);
    test::write_file(dir.path() / "a.jpg", test::libjpeg_encode(64, 48, halves(), options));

    ASSERT_EQ(verkleinern({"-q", "--keep-metadata", "-p", "25", dir.folder()}).status, 0);
    const test::LibjpegMarkers kept = test::libjpeg_markers(test::read_file(dir.path() / "Neu/a.jpg"));
    const std::vector<std::uint8_t> exif = exif_of(kept);
    const auto first = test::read_exif_directory(exif, test::first_directory_offset(exif));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->fields.at(0x010F).text, "Canon EOS");
    EXPECT_EQ(first->fields.at(0x0112).value, 3u);
    EXPECT_EQ(first->next, 0u);  // no thumbnail directory
    // The thumbnail of the test's EXIF block contains this word. The search goes through the whole
    // block, so it would find the image data even if only the link to its directory had been cut.
    // The final - 1 leaves out the literal's closing zero.
    EXPECT_EQ(std::search(exif.begin(), exif.end(), std::begin("THUMB"), std::end("THUMB") - 1), exif.end());
    // Tag 0x8769 holds the offset of the directory with the exposure data and not the data itself,
    // so it has to be followed. It must still be right after the block was rewritten without the
    // thumbnail.
    const auto exif_directory = test::read_exif_directory(exif, first->fields.at(0x8769).value);
    ASSERT_TRUE(exif_directory);
    // These two tags hold the picture's width and height. A quarter of 64 x 48 is 16 x 12, so they
    // have to be brought up to date and not copied from the source.
    EXPECT_EQ(exif_directory->fields.at(0xA002).value, 16u);
    EXPECT_EQ(exif_directory->fields.at(0xA003).value, 12u);
    // Index 1 is the second APP1 segment: the XMP has to follow the EXIF, as in the source, and
    // arrive unchanged.
    EXPECT_EQ(kept.of(JPEG_APP0 + 1).at(1), xmp_segment);
    EXPECT_EQ(kept.of(JPEG_COM).size(), 1u);
    EXPECT_FALSE(kept.icc_profile.empty());

    ASSERT_EQ(verkleinern({"-q", "--strip", "--prefix", "s", dir.folder()}).status, 0);
    const test::LibjpegMarkers stripped = test::libjpeg_markers(test::read_file(dir.path() / "s_a.jpg"));
    EXPECT_TRUE(stripped.of(JPEG_APP0 + 1).empty());
    EXPECT_TRUE(stripped.of(JPEG_APP0 + 2).empty());
    EXPECT_TRUE(stripped.of(JPEG_COM).empty());
}

TEST(Verkleinern, KeepGoingWritesEveryOtherResultAndListsTheFailure)
{
    TempDir dir;
    put_bmp(dir, "a.bmp", 8, 8);
    test::write_file(dir.path() / "b.bmp", std::vector<std::uint8_t>{'N', 'O', 'T', 'B', 'M', 'P', 0, 0, 0, 0, 0, 0, 0, 0});
    put_bmp(dir, "c.bmp", 8, 8);
    const Finished run = verkleinern({"-q", "--keep-going", "--lang", "en", dir.folder()});
    EXPECT_EQ(run.status, 1);
    // Only the two pictures that succeeded are counted: 2 * (54 + 8 * 24) = 492 bytes and 2 * (54
    // + 4 * 12) = 204. The summary appears although the status is 1.
    EXPECT_EQ(run.out, "2 images, 492 bytes \u2192 204 bytes, in the folder \"Neu\"\n");
    EXPECT_EQ(run.err, "Some images could not be resized. All others have been resized.\n" + dir.file("b.bmp") +
                           ": Bitmap image is not valid.\n");
    EXPECT_EQ(read_bmp(dir, "Neu/a.bmp").width(), 4);
    EXPECT_EQ(read_bmp(dir, "Neu/c.bmp").width(), 4);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Neu/b.bmp"));
}

// A half-copied memory card is noticed: its files are resized with what they
// lack filled in, and named after the run.
TEST(Verkleinern, FilesReadOnlyInPartAreNamedAfterTheRun)
{
    TempDir dir;
    // Three quarters keep the header and lose the end of the picture data, so the decoder knows
    // the size and has pixels to show but not all of them.
    const auto first_part = [](std::vector<std::uint8_t> file) {
        file.resize(file.size() * 3 / 4);
        return file;
    };
    test::write_file(dir.path() / "a.jpg",
                     first_part(test::libjpeg_encode(256, 192, test::ramp_pixels(256, 192), {.progressive = true})));
    put_bmp(dir, "b.bmp", 8, 8);
    test::PngPicture picture;
    picture.width = 64;
    picture.height = 64;
    // 64 * 64 * 3 is 12288, which a 16-bit counter reaches without wrapping. The product is worked
    // out as int and stays below 98 million, so it does not overflow either.
    for (std::uint16_t i = 0; i < 64 * 64 * 3; ++i)
        picture.samples.push_back(static_cast<std::uint16_t>(i * 7919 % 251));
    test::write_file(dir.path() / "c.png", first_part(test::make_png(picture)));

    const Finished run = verkleinern({"-q", "--lang", "en", dir.folder()});
    // A partly read file gets a result and does not count as a failure. The status stays 0, all
    // three pictures are in the summary, and the names go to standard error even with -q.
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with("All images have been resized.\n3 images, ")) << run.out;
    EXPECT_EQ(run.err, dir.file("a.jpg") + ": read only in part, the rest filled in.\n" + dir.file("c.png") +
                           ": read only in part, the rest filled in.\n");
    EXPECT_EQ(read_bmp(dir, "Neu/b.bmp").width(), 4);

    // After the files that failed.
    test::write_file(dir.path() / "d.bmp", std::vector<std::uint8_t>{'B', 'M', 1, 2});
    // The broken d.bmp turns the status to 1. It has to be listed before the two partly read files
    // although it comes after them by name, so the lists are ordered by kind first.
    const Finished german = verkleinern({"-q", "--lang", "de", "--keep-going", "--prefix", "k", dir.folder()});
    EXPECT_EQ(german.status, 1);
    EXPECT_EQ(german.err, "Einige Fotos konnten nicht verkleinert werden. Alle anderen wurden verkleinert.\n" +
                              dir.file("d.bmp") + ": Stream read error.\n" + dir.file("a.jpg") +
                              ": nur zum Teil gelesen, der Rest aufgef\u00fcllt.\n" + dir.file("c.png") +
                              ": nur zum Teil gelesen, der Rest aufgef\u00fcllt.\n");
}

TEST(Verkleinern, OnlyShrinkAndKeepTimes)
{
    TempDir dir;
    put_bmp(dir, "a.bmp", 40, 30);
    // The first entry is the access time and the second the modification time. They differ on
    // purpose: a result that took the wrong one would fail the check against times[1].
    const timespec times[2] = {{1'000'000'000, 0}, {1'100'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("a.bmp").c_str(), times, 0), 0);
    // The source is only 40 wide, so a width of 100 would enlarge it. --only-shrink keeps it at 40
    // x 30, but a result is still written.
    ASSERT_EQ(verkleinern({"-q", "--only-shrink", "--keep-times", "-x", "100", dir.folder()}).status, 0);
    const TBitmap same = read_bmp(dir, "Neu/a.bmp");
    EXPECT_EQ(same.width(), 40);
    EXPECT_EQ(same.height(), 30);
    struct stat result {};
    ASSERT_EQ(::stat(dir.file("Neu/a.bmp").c_str(), &result), 0);
    EXPECT_EQ(result.st_mtim.tv_sec, times[1].tv_sec);

    // The same width without the option gives 100. The existing result is replaced without
    // --overwrite, since it comes from the run before.
    ASSERT_EQ(verkleinern({"-q", "-x", "100", dir.folder()}).status, 0);
    EXPECT_EQ(read_bmp(dir, "Neu/a.bmp").width(), 100);  // without it, fixed lengths enlarge
}

TEST(Verkleinern, SeveralSizesAreEachTheResultOfThatSizeAloneNamedByTheirSize)
{
    TempDir dir;
    put_bmp(dir, "land.bmp", 300, 200);
    put_bmp(dir, "tall.bmp", 120, 260);
    // The four spellings are a box to fit into, a percentage, a box to fill (^) and an exact size
    // (!). One picture is wide and the other tall, so either side can be the one that decides.
    const std::vector<std::string> sizes{"200x200", "25%", "90x90^", "100x50!"};
    std::vector<std::string> arguments{"--lang", "en"};
    for (const std::string& size : sizes)
        arguments.insert(arguments.end(), {"-s", size});
    arguments.push_back(dir.folder());
    const Finished several = verkleinern(arguments);
    ASSERT_EQ(several.status, 0) << several.err;
    EXPECT_NE(several.out.find("2 images"), std::string::npos) << several.out;  // sources, not results
    // These are the name parts the sizes turn into, in the same order as sizes; the loop pairs the
    // two by index. Signs such as % and ^ are replaced by words.
    const std::vector<std::string> labels{"200x200", "25pct", "90x90fill", "100x50exact"};
    // Every size is made again in a folder of its own and compared to the byte. A result derived
    // from another, already reduced size instead of from the source would differ. With a single
    // size the name carries no label.
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        TempDir alone;
        put_bmp(alone, "land.bmp", 300, 200);
        put_bmp(alone, "tall.bmp", 120, 260);
        ASSERT_EQ(verkleinern({"-s", sizes[k], alone.folder()}).status, 0);
        for (const char* name : {"land", "tall"}) {
            EXPECT_EQ(test::read_file(dir.path() / "Neu" / (std::string(name) + "-" + labels[k] + ".bmp")),
                      test::read_file(alone.path() / "Neu" / (std::string(name) + ".bmp")))
                << name << " " << sizes[k];
        }
    }
    // To fit 120 x 260 into 200 x 200 the height decides: 120 * 200 / 260 is 92.3 and the fraction
    // is dropped.
    EXPECT_EQ(read_bmp(dir, "Neu/tall-200x200.bmp").width(), 92);
    // Covering the box at full height would need 260 * 90 / 120 = 195 rows, so a height of 90
    // shows that the result keeps to the box.
    EXPECT_EQ(read_bmp(dir, "Neu/tall-90x90fill.bmp").height(), 90);
}

TEST(Verkleinern, ResultNamesFollowThePatternAndTwoResultsOfOneNameFailNamingBoth)
{
    TempDir dir;
    put_bmp(dir, "a.bmp", 300, 200);
    put_bmp(dir, "b.bmp", 200, 300);
    // After the prefix, with the result's size as seen and the extension where the pattern puts it.
    Finished run = verkleinern({"--prefix", "k", "--name", "{name}_{width}x{height}.{ext}.bak", "-x", "150", dir.folder()});
    ASSERT_EQ(run.status, 0) << run.err;
    // At a width of 150 the pictures become 150 x 100 and 150 x 225, and the names must show these
    // sizes and not those of the sources. The file is still written as a bitmap although its name
    // ends in ".bak".
    EXPECT_EQ(read_bmp(dir, "k_a_150x100.bmp.bak").height(), 100);
    EXPECT_EQ(read_bmp(dir, "k_b_150x225.bmp.bak").height(), 225);

    // Names known before decoding: the later source fails before it is decoded.
    TempDir same;
    put_bmp(same, "a.bmp", 300, 200);
    put_bmp(same, "b.bmp", 200, 300);
    // The pattern has no placeholder, so both sources in the folder lead to the same name. It has
    // no {ext} either, and the extension is added to it, which gives photo.bmp.
    run = verkleinern({"--lang", "en", "--keep-going", "--name", "photo", same.folder()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("a.bmp"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("b.bmp"), std::string::npos) << run.err;
    EXPECT_EQ(read_bmp(same, "Neu/photo.bmp").width(), 150);  // the first source's

    // Names known only from the results' sizes: the later result of the same size fails.
    TempDir sized;
    put_bmp(sized, "a.bmp", 300, 200);
    put_bmp(sized, "b.bmp", 300, 200);
    put_bmp(sized, "c.bmp", 200, 300);
    // The first two pictures both become 150x100.bmp, which is known only when the sizes are
    // worked out, and the third becomes 100x150.bmp. The clash must stop b.bmp alone and leave the
    // later c.bmp its result.
    run = verkleinern({"--lang", "en", "--keep-going", "--name", "{width}x{height}", sized.folder()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("b.bmp"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("a.bmp"), std::string::npos) << run.err;
    EXPECT_EQ(read_bmp(sized, "Neu/150x100.bmp").width(), 150);
    EXPECT_EQ(read_bmp(sized, "Neu/100x150.bmp").width(), 100);
}

TEST(Verkleinern, VersionAndManualPage)
{
    const Finished version = verkleinern({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("verkleinern "));
    // "verkleinern " has 12 characters and the line break is the thirteenth, so more than 13 means
    // that at least one character of a version stands between them.
    EXPECT_TRUE(version.out.size() > 13 && version.out.back() == '\n');

    // The manual page names every option that --help names; roff writes a
    // minus as "\-".
    std::ifstream in(MANUAL_PAGE);
    const std::string manual{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string help = verkleinern({"--help"}).out;
    int options = 0;
    // Each pass finds the next pair of dashes in the help, takes the small letters and dashes
    // behind it as the option's name, and looks for that name in the manual. A new option is
    // covered without a change here.
    for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        std::size_t end = at + 2;
        // The cast matters because the help may contain bytes above 127. As a plain char these can
        // be negative, and islower() has no defined result for that.
        while (end < help.size() && (std::islower(static_cast<unsigned char>(help[end])) || help[end] == '-'))
            ++end;
        // Two dashes with no letter behind them are not an option. Without this step an empty name
        // would be looked up and counted.
        if (end == at + 2)
            continue;
        std::string escaped;
        // Every dash of the name is escaped, including those inside it: --keep-going has to be
        // looked up as \-\-keep\-going.
        for (std::size_t i = at; i < end; ++i)
            escaped += help[i] == '-' ? std::string("\\-") : std::string(1, help[i]);
        EXPECT_NE(manual.find(escaped), std::string::npos) << help.substr(at, end - at);
        ++options;
        // The loop continues its search at at + 2, so this sets it to go on right behind the name.
        // Dashes inside the name are not looked at a second time.
        at = end - 2;
    }
    // Without a lower bound the test would also pass if the help were empty and the loop never
    // ran.
    EXPECT_GT(options, 15);
}

// ---- The command line as a good citizen of the terminal --------------------

// An environment variable set, or unset with nullptr, for one scope.
class Environment {
public:
    Environment(const char* name, const char* value) : name_(name)
    {
        // The old value is copied before the change, because the pointer getenv returns may no
        // longer be valid after setenv.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Puts the earlier state back. Objects for the same variable must end in the reverse order of
    // their making, which scopes ensure; otherwise an outer value would be overwritten by an inner
    // one.
    ~Environment()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object. The uses here pass string
    // literals.
    const char* name_;
    // Empty means the variable did not exist. That differs from one set to an empty text, so the
    // destructor removes it in the first case and restores it in the second.
    std::optional<std::string> old_;
};

// A pseudo-terminal for standard error, and what the run wrote to it.
struct Terminal {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process,
    // which would then receive signals from it.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    int slave = -1;
    Terminal()
    {
        // The other end can be opened only after access to it was granted and it was unlocked. If
        // any step fails, slave stays -1, and the tests check that before they use it.
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    }
    ~Terminal()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    // Everything written so far; the slave end is closed first, so the read ends.
    std::string written()
    {
        ::close(slave);
        // Forgetting the number keeps the destructor from closing it again, when it might already
        // belong to another file. The text can therefore be fetched only once.
        slave = -1;
        std::string text;
        char block[4096];
        // The run has ended and its copy of the slave is closed too, so after the buffered text
        // read() returns an error or 0, and either ends the loop. Nothing reads while the run is
        // going on, so its output has to fit into the terminal's buffer; a few lines of progress
        // do.
        for (ssize_t got; (got = ::read(master, block, sizeof block)) > 0;)
            text.append(block, static_cast<std::size_t>(got));
        return text;
    }
};

// A picture of our own codec for the format ext names, as a file's bytes.
std::vector<std::uint8_t> encoded(const std::string& ext, std::int32_t width, std::int32_t height)
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width * 3; ++x)
            raster.row(y)[x] = static_cast<std::uint8_t>(x * 5 + y * 3);
    const FormatTable& table = format_table();
    ByteSink sink;
    // The name "x." + ext serves only to select the codec. The lookup's result is used without a
    // check, so ext must be an ending the table knows.
    table[*codec_for_path(table, "x." + ext)].create({})->encode(raster, {}, {}, sink);
    return sink.take();
}

// What bash completes for the words of a command line, the last one being completed.
std::vector<std::string> completions(const std::string& line)
{
    TempDir dir;
    // The words are placed in the script as they are and split by bash, so '' in line becomes an
    // empty last word, as when a user presses the key after a space. The index of the word being
    // completed is the number of words less one. The script does what bash does: fill the two
    // variables, call the function and read COMPREPLY.
    const std::string script = "source '" COMPLETION_SCRIPT "'\n"
                               "COMP_WORDS=(" + line + ")\n"
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                               "_verkleinern 2>/dev/null\n"
                               "printf '%s\\n' \"${COMPREPLY[@]}\" > '" + dir.file("out") + "'\n";
    test::write_file(dir.path() / "script", std::vector<std::uint8_t>(script.begin(), script.end()));
    // The status is that of the script's last command, the printf. A completion that finds nothing
    // still succeeds and gives one empty line, which is dropped below.
    EXPECT_EQ(std::system(("bash '" + dir.file("script") + "'").c_str()), 0);
    const auto bytes = test::read_file(dir.path() / "out");
    std::vector<std::string> words;
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    for (std::string word; std::getline(lines, word);)
        if (!word.empty())
            words.push_back(word);
    // The expected lists are alphabetical, so the order in which the script offers its words is
    // not tested.
    std::sort(words.begin(), words.end());
    return words;
}

TEST(Verkleinern, TheCommandLineIsAGoodCitizenOfTheTerminal)
{
    using Lines = std::vector<std::string>;
    const std::vector<std::uint8_t> not_bmp{'N', 'O', 'T', 'B', 'M', 'P', 0, 0, 0, 0, 0, 0, 0, 0};
    // Each entry is a small test of its own. The checks return nothing, which the ASSERT macros
    // need; a failed ASSERT leaves that one check, and the loop at the end goes on with the next.
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> check;
    };
    const Case cases[] = {
        {"every failure message names its file",
         [&](const TempDir& dir) {
             test::write_file(dir.path() / "IMG_0003.bmp", not_bmp);
             const Finished one = verkleinern({"-q", "--lang", "en", dir.folder()});
             EXPECT_EQ(one.status, 1);
             EXPECT_EQ(one.err, "verkleinern: " + dir.file("IMG_0003.bmp") + ": Bitmap image is not valid.\n");
             const Finished going = verkleinern({"-q", "--keep-going", "--lang", "en", dir.folder()});
             EXPECT_NE(going.err.find("\n" + dir.file("IMG_0003.bmp") + ": Bitmap image is not valid.\n"),
                       std::string::npos);
             // A text that names the path already says it once.
             test::write_file(dir.path() / "notes.txt", std::vector<std::uint8_t>{'h', 'i'});
             // This message has the path at its end already, so the usual path in front is left
             // out. Both forms are compared in full, since a doubled path would slip through a
             // search.
             EXPECT_EQ(verkleinern({"-q", "--lang", "en", dir.file("notes.txt")}).err,
                       "verkleinern: The format of this file cannot be read: " + dir.file("notes.txt") + ".\n");
         }},
        {"a file named like the result folder is named as what is in the way",
         [&](const TempDir& dir) {
             put_bmp(dir, "a.bmp", 20, 20);
             test::write_file(dir.path() / "Neu", std::vector<std::uint8_t>{1, 2, 3});
             const Finished run = verkleinern({"-q", "--lang", "en", dir.folder()});
             EXPECT_EQ(run.status, 1);
             EXPECT_TRUE(run.err.ends_with(": " + dir.file("Neu") + ": I/O error 183.\n")) << run.err;
         }},
        {"an empty --files-from list names no files",
         [&](const TempDir& dir) {
             put_bmp(dir, "a.bmp", 8, 8);
             for (const char* language : {"en", "de"}) {
                 // The working folder holds a picture. Treated as if no path had been given, an
                 // empty list might lead the run to search that folder; the missing Neu further
                 // down shows that it does not.
                 const Finished run =
                     verkleinern({"--lang", language, "--files-from", "-"}, "", Streams{.folder = dir.folder()});
                 EXPECT_EQ(run.status, 1);
                 // One side has to be a std::string. Two plain character pointers would be
                 // compared by address and not by their text.
                 EXPECT_EQ(run.err, language == std::string("en")
                                        ? "verkleinern: The list of --files-from names no files.\n"
                                        : "verkleinern: Die Liste von --files-from nennt keine Dateien.\n");
             }
             // A single NUL is one entry with an empty name, which has to count as no file at all.
             EXPECT_EQ(verkleinern({"-0", "--files-from", "-"}, std::string(1, '\0'), Streams{.folder = dir.folder()})
                           .status,
                       1);
             EXPECT_FALSE(std::filesystem::exists(dir.path() / "Neu"));
         }},
        {"a file is read by what it is and written as its name says",
         [&](const TempDir& dir) {
             // Each file has content that its name does not announce. The content decides how it
             // is read and the name how it is written, so the picture in WebP format called
             // download.jpg has to become a real JPEG, half of 16 x 12.
             test::write_file(dir.path() / "download.jpg", encoded("webp", 16, 12));
             test::write_file(dir.path() / "saved.jpg", encoded("png", 16, 12));
             test::write_file(dir.path() / "IMG_1.JPG", encoded("heic", 16, 12));
             test::write_file(dir.path() / "photo.png", encoded("jpg", 16, 12));
             test::write_file(dir.path() / "IMG_2.jpg", encoded("avif", 16, 12));
             test::write_file(dir.path() / "art.png", encoded("jxl", 16, 12));
             test::write_file(dir.path() / "old.jpe", encoded("jpg", 16, 12));
             test::write_file(dir.path() / "old.jfif", encoded("jpg", 16, 12));
             test::write_file(dir.path() / "old.dib", encoded("bmp", 16, 12));
             const Finished run = verkleinern({"-q", "--lang", "en", dir.folder()});
             ASSERT_EQ(run.status, 0) << run.err;
             // These are read with libjpeg, which accepts nothing but a JPEG, so the check covers
             // the format as well as the size. The list includes the rarer endings and one in
             // capitals.
             for (const char* name : {"download.jpg", "saved.jpg", "IMG_1.JPG", "IMG_2.jpg", "old.jpe", "old.jfif"}) {
                 const test::LibjpegImage result = test::libjpeg_decode(test::read_file(dir.path() / "Neu" / name));
                 EXPECT_EQ(result.width, 8) << name;
                 EXPECT_EQ(result.height, 6) << name;
             }
             for (const char* name : {"Neu/photo.png", "Neu/art.png"}) {
                 int width = 0, height = 0;
                 read_png(dir.file(name), width, height);
                 EXPECT_EQ(width, 8) << name;
             }
             EXPECT_EQ(read_bmp(dir, "Neu/old.dib").width(), 8);
         }},
        {"files of a folder are taken in name order",
         [&](const TempDir& dir) {
             // The files are made in a different order from the expected one, so the order they
             // were created in cannot pass by luck. The order goes by bytes, with capitals before
             // small letters, so B.bmp comes before IMG_0001.bmp and a.bmp after all of them. The
             // PNG in the middle shows that files are not grouped by type.
             const Lines names{"IMG_0004.bmp", "IMG_0001.bmp", "IMG_0003.bmp", "IMG_0002.png", "B.bmp", "a.bmp"};
             for (const std::string& name : names)
                 name.ends_with(".png") ? test::write_file(dir.path() / name, encoded("png", 4, 4))
                                        : put_bmp(dir, name, 4, 4);
             put_bmp(dir, "z/A.bmp", 4, 4);
             put_bmp(dir, "y/A.bmp", 4, 4);
             const Finished run = verkleinern({"-r", "--lang", "en", dir.folder()});
             EXPECT_EQ(progress_paths(run.err),
                       (Lines{dir.file("B.bmp"), dir.file("IMG_0001.bmp"), dir.file("IMG_0002.png"),
                              dir.file("IMG_0003.bmp"), dir.file("IMG_0004.bmp"), dir.file("a.bmp"),
                              dir.file("y/A.bmp"), dir.file("z/A.bmp")}));
         }},
        {"a write error on standard output fails the run",
         [&](const TempDir&) {
             // Every write to /dev/full fails as on a full disk. The text may wait in a buffer
             // until the end, so the program has to notice an error that appears only when the
             // buffer is written out.
             EXPECT_NE(verkleinern({"--help"}, "", Streams{.out_path = "/dev/full"}).status, 0);
             EXPECT_NE(verkleinern({"--version"}, "", Streams{.out_path = "/dev/full"}).status, 0);
         }},
        {"a terminal gets one line of progress, without escape sequences when dumb",
         [&](const TempDir& dir) {
             // A line break in a name would tear the progress line apart, so it has to be shown as
             // a backslash and an n.
             put_bmp(dir, "new\nline.bmp", 4, 4);
             {
                 // This object ends with the block, before TERM is set again for the second part.
                 // Both restore what they found, so the test leaves the variable as it was.
                 const Environment term("TERM", "xterm");
                 Terminal terminal;
                 ASSERT_GE(terminal.slave, 0);
                 EXPECT_EQ(verkleinern({"--lang", "en", "--prefix=x", dir.folder()}, "", Streams{.err_fd = terminal.slave})
                               .status,
                           0);
                 const std::string shown = terminal.written();
                 EXPECT_NE(shown.find("new\\nline.bmp"), std::string::npos) << shown;
                 // The progress is rewritten in place on a terminal, which takes an escape
                 // sequence and no line break.
                 EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
                 EXPECT_NE(shown.find('\033'), std::string::npos) << shown;
             }
             const Environment dumb("TERM", "dumb");
             Terminal terminal;
             ASSERT_GE(terminal.slave, 0);
             EXPECT_EQ(verkleinern({"--lang", "en", "--prefix=y", dir.folder()}, "", Streams{.err_fd = terminal.slave})
                           .status,
                       0);
             const std::string shown = terminal.written();
             EXPECT_EQ(shown.find('\033'), std::string::npos) << shown;
             EXPECT_NE(shown.find("new\\nline.bmp"), std::string::npos) << shown;
         }},
        {"a folder holding only sub-folders says -r searches them",
         [&](const TempDir& dir) {
             put_bmp(dir, "sub/a.bmp", 4, 4);
             const Finished en = verkleinern({"-q", "--lang", "en", dir.folder()});
             EXPECT_EQ(en.status, 1);
             // The hint appears because there is a sub-folder that was not searched. In the folder
             // without any, further down, the same message has to come without it.
             EXPECT_EQ(en.err, "No matching files were found. (sub-folders are searched with -r)\n");
             EXPECT_EQ(verkleinern({"-q", "--lang", "de", dir.folder()}).err,
                       "Es wurden keine passenden Dateien gefunden. (Unterordner werden mit -r durchsucht)\n");
             std::filesystem::create_directory(dir.path() / "empty");
             EXPECT_EQ(verkleinern({"-q", "--lang", "en", dir.folder() + "empty"}).err, "No matching files were found.\n");
         }},
        {"the --update summary counts what was resized and what was up to date",
         [&](const TempDir& dir) {
             for (int i = 0; i < 7; ++i)
                 put_bmp(dir, numbered_bmp(i), 8, 8);
             ASSERT_EQ(verkleinern({"-q", "--update", dir.folder()}).status, 0);
             // Results set far into the past are older than their sources, so exactly the first
             // three are due again and the other four are current.
             const timespec earlier[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
             for (int i = 0; i < 3; ++i)
                 ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("Neu/" + numbered_bmp(i)).c_str(), earlier, 0), 0);
             const Finished en = verkleinern({"-q", "--update", "--lang", "en", dir.folder()});
             EXPECT_TRUE(en.out.starts_with("3 images resized, 4 already up to date.\n")) << en.out;
             // The run just before renewed these three results, so they have to be aged again for
             // the German run to count the same numbers.
             for (int i = 0; i < 3; ++i)
                 ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("Neu/" + numbered_bmp(i)).c_str(), earlier, 0), 0);
             const Finished de = verkleinern({"-q", "--update", "--lang", "de", dir.folder()});
             EXPECT_TRUE(de.out.starts_with("3 Fotos verkleinert, 4 schon aktuell.\n")) << de.out;
         }},
        {"the locale and LANGUAGE choose the language of --help and the option errors",
         [&](const TempDir&) {
             struct Locale {
                 const char* language;  // LANGUAGE
                 const char* lang;      // LANG
                 bool german;
             };
             // LC_ALL and LC_MESSAGES outrank LANG. Set on the machine that runs the tests, either
             // would decide the language for every row below, so both are removed for the duration
             // of this check.
             const Environment all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr);
             // LANGUAGE is a list of preferences and its first language the program has wins:
             // "fr:de" gives German, because there is no French, and "fr:en:de" gives English even
             // in a German locale. In the C locale the list is ignored, so the last two rows stay
             // English.
             for (const Locale& locale : {Locale{nullptr, "de_DE.UTF-8", true}, Locale{nullptr, "en_US.UTF-8", false},
                                          Locale{"fr:de", "en_US.UTF-8", true}, Locale{"fr:en:de", "de_DE.UTF-8", false},
                                          Locale{"de", "C", false}, Locale{"de", "C.UTF-8", false}}) {
                 SCOPED_TRACE(std::string(locale.language ? locale.language : "-") + " " + locale.lang);
                 const Environment language("LANGUAGE", locale.language), lang("LANG", locale.lang);
                 EXPECT_EQ(verkleinern({"--help"}).out.starts_with("Aufruf: verkleinern"), locale.german);
                 // The error has to be in the same language as the help, although the option at
                 // fault is found while the command line is still being read.
                 const Finished wrong = verkleinern({"-p", "0"});
                 EXPECT_EQ(wrong.status, 2);
                 EXPECT_EQ(wrong.err, locale.german ? "verkleinern: -p verlangt eine ganze Zahl von 1 bis 99, nicht "
                                                      "\"0\"\nAlle Optionen zeigt 'verkleinern --help'.\n"
                                                    : "verkleinern: -p takes a whole number from 1 to 99, not "
                                                      "\"0\"\nTry 'verkleinern --help' for the options.\n");
             }
         }},
        {"bash completes the options and the values of --to, --types and --lang",
         [&](const TempDir&) {
             EXPECT_EQ(completions("verkleinern --t"), (Lines{"--to", "--types"}));
             EXPECT_EQ(completions("verkleinern --to ''"),
                       (Lines{"avif", "bmp", "gif", "heic", "jpg", "jxl", "png", "webp"}));
             EXPECT_EQ(completions("verkleinern --to j"), (Lines{"jpg", "jxl"}));
             // A list of types is completed at its last part, and the parts before the comma have
             // to stay in front, because bash replaces the whole word.
             EXPECT_EQ(completions("verkleinern -t jpg,h"), (Lines{"jpg,heic"}));
             EXPECT_EQ(completions("verkleinern --lang ''"), (Lines{"de", "en"}));
         }},
        {"the last line says where the results went and how much smaller they are",
         [&](const TempDir& dir) {
             put_bmp(dir, "a.bmp", 40, 30);  // 3654 bytes; its half 954
             const Finished en = verkleinern({"-q", "--lang", "en", dir.folder()});
             EXPECT_EQ(en.out, "All images have been resized.\n1 image, 3.6 KB \u2192 954 bytes, in the folder \"Neu\"\n");
             put_bmp(dir, "b.bmp", 40, 30);
             const Finished de = verkleinern({"-q", "--lang", "de", "--prefix", "klein", dir.folder()});
             // Two pictures add up to 7308 bytes, which is 7.14 KB, and their results to 1908,
             // which is 1.86 KB. German writes a decimal comma. The result folder of the first run
             // lies beside them and is not counted.
             EXPECT_EQ(de.out, "Alle Fotos wurden verkleinert.\n2 Bilder, 7,1 KB \u2192 1,9 KB, mit dem Pr\u00e4fix "
                               "\u201eklein_\u201c\n");
         }},
    };
    // Every check gets a fresh folder, so no entry depends on those before it, and the trace names
    // the entry in a failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.check(dir);
    }
}

TEST(Verkleinern, SummarySizesReadAsAPersonWould)
{
    // One byte needs the singular. The next lines are the two sides of the first border: 1023 is
    // still written in bytes and 1024 is the first value in KB.
    EXPECT_EQ(byte_size_text(Language::english, 1), "1 byte");
    EXPECT_EQ(byte_size_text(Language::german, 1023), "1023 Bytes");
    EXPECT_EQ(byte_size_text(Language::english, 1024), "1.0 KB");
    EXPECT_EQ(byte_size_text(Language::german, 50'646'630), "48,3 MB");
    // 1048575 / 1024 is 1023.999, which rounds to 1024.0 at one decimal. The unit must therefore
    // be chosen after rounding and not from the bare number.
    EXPECT_EQ(byte_size_text(Language::english, 1024 * 1024 - 1), "1.0 MB");  // never "1024.0 KB"
    // The 64-bit type is needed for the shift; 3 << 40 as an int would go beyond its width.
    EXPECT_EQ(byte_size_text(Language::english, std::uint64_t{3} << 40), "3.0 TB");
    // 6396314 bytes are 6.1 MB. The folder's name is put in German quotation marks, low at the
    // front and high at the end.
    EXPECT_EQ(results_summary_text(Language::german, 12, 50'646'630, 6'396'314, false, "Neu"),
              "12 Bilder, 48,3 MB \u2192 6,1 MB, im Ordner \u201eNeu\u201c");
}

TEST(Verkleinern, AResultReplacesOnlyAFileThisProgramWrote)
{
    struct Case {
        std::vector<std::string> options;
        std::string existing;  // the user's own file at the result's name of a.bmp
        std::string other;     // the result of b.bmp, written all the same with --keep-going
    };
    // The first case uses the default folder and the second a prefix with another format. --types
    // bmp there keeps the user's klein_a.png from being taken as a source itself.
    for (const Case& c : {Case{{}, "Neu/a.bmp", "Neu/b.bmp"},
                          Case{{"--types", "bmp", "--to", "png", "--prefix", "klein"}, "klein_a.png", "klein_b.png"}}) {
        SCOPED_TRACE(c.existing);
        TempDir dir;
        put_bmp(dir, "a.bmp", 20, 20);
        put_bmp(dir, "b.bmp", 20, 20);
        test::write_file(dir.path() / c.existing, std::vector<std::uint8_t>{'m', 'i', 'n', 'e'});
        std::vector<std::string> arguments{"-q", "--lang", "en"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(dir.folder());
        // The file in the way holds four bytes and carries nothing that marks it as a result. The
        // run has to stop at a.bmp and leave those four bytes alone.
        const Finished refused = verkleinern(arguments);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "verkleinern: The result of " + dir.file("a.bmp") + " would replace " +
                                   dir.file(c.existing) + ", which this program did not write.\n");
        EXPECT_EQ(test::read_file(dir.path() / c.existing), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));

        // Index 2 is the language, "en" so far. This has to happen before anything is inserted at
        // the front, which shifts every index.
        arguments[2] = "de";
        arguments.insert(arguments.begin(), "--keep-going");
        const Finished going = verkleinern(arguments);
        EXPECT_EQ(going.status, 1);
        EXPECT_NE(going.err.find("Das Ergebnis von " + dir.file("a.bmp") + " würde die Datei " + dir.file(c.existing) +
                                 " ersetzen, die dieses Programm nicht geschrieben hat."),
                  std::string::npos)
            << going.err;
        EXPECT_TRUE(std::filesystem::exists(dir.path() / c.other));
        EXPECT_EQ(test::read_file(dir.path() / c.existing).size(), 4u);

        // Asked for, it goes; the result now carries the record and gives way to the next run.
        arguments.insert(arguments.begin(), "--overwrite");
        EXPECT_EQ(verkleinern(arguments).status, 0);
        EXPECT_GT(test::read_file(dir.path() / c.existing).size(), 4u);
        // Takes off --overwrite, which was the last option put in front. The run after it has to
        // succeed without it, because the file in the way is by now one the program wrote.
        arguments.erase(arguments.begin());
        EXPECT_EQ(verkleinern(arguments).status, 0);
    }
}

TEST(Verkleinern, CtrlCEndsTheRunWithStatus130AndLeavesOnlyWholeResults)
{
    TempDir dir;
    // A small picture that sorts first. It can be finished before the signal arrives, while the
    // large ones behind it keep the single worker busy.
    put_bmp(dir, "a0.bmp", 16, 16);
    // Large enough that the run is still at work when the signal comes.
    const std::vector<std::uint8_t> large = encoded("jpg", 6000, 4000);
    for (int i = 1; i <= 8; ++i)
        test::write_file(dir.path() / ("a" + std::to_string(i) + ".jpg"), large);
    TempDir streams;
    const std::string err = streams.file("err");
    // The process is started here and not through verkleinern(), because that helper returns only
    // after the end and the signal has to be sent while the run is at work.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // One worker takes the files one after another, so most of the eight large pictures are still
    // waiting when the signal comes.
    std::vector<std::string> arguments{VERKLEINERN, "-j", "1", "--lang", "en", dir.folder()};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, VERKLEINERN, &actions, nullptr, argv.data(), environ), 0);
    // The loop below waits for the first output, in steps of 10 ms and for 10 seconds at most. A
    // signal sent right after the start could arrive before the program is ready to handle it.
    posix_spawn_file_actions_destroy(&actions);
    // Once the first file is at work.
    for (int waited = 0; waited < 1000 && test::read_file(err).empty(); ++waited)
        ::usleep(10'000);
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The program has to catch the signal, clean up and exit by itself. Had the signal ended it,
    // this would be false and there would be no status to read.
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is 128 plus 2, the number of SIGINT, which is also how a shell reports a command ended
    // by Ctrl-C.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::vector<std::uint8_t> told = test::read_file(err);
    EXPECT_NE(std::string(told.begin(), told.end()).find(cancelled_text(Language::english)), std::string::npos);
    // What was written is whole; no temporary stays.
    std::size_t results = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "Neu")) {
        const std::string name = entry.path().filename().string();
        // A name with this beginning would be a file still being written, left behind by the
        // interrupted run.
        EXPECT_FALSE(name.starts_with(".fv-")) << name;
        if (name.ends_with(".jpg")) {
            EXPECT_EQ(test::libjpeg_decode(test::read_file(entry.path())).width, 3000) << name;
        }
        ++results;
    }
    // There are nine sources. Fewer than nine results prove that the signal cut the run short;
    // with all nine the test would have shown nothing about interruption.
    EXPECT_LT(results, 9u);
}

// ---- An output folder of the user's ------------------------------------------

TEST(Verkleinern, AnOutputFolderKeepsTheSourcesTree)
{
    TempDir dir;
    put_bmp(dir, "Bilder/a.bmp", 20, 20);
    put_bmp(dir, "Bilder/Urlaub/Tag 1/IMG_1.bmp", 20, 20);
    put_bmp(dir, "Bilder/Urlaub/Tag 2/IMG_2.bmp", 20, 20);
    const auto sources = test::file_tree(dir.path() / "Bilder");
    // The folder is made with its parents; each result lies as its source lies below the folder named.
    const Finished run = verkleinern({"-q", "-r", "-o", dir.file("weit/weg/klein"), dir.file("Bilder")});
    EXPECT_EQ(run.status, 0) << run.err;
    // The folder Bilder itself is not repeated below the output folder, only what lies inside it.
    // The comparison with sources at the end shows that nothing, not even a result folder, was
    // added among the originals.
    EXPECT_EQ(files_below_of(dir.path() / "weit/weg/klein"),
              (std::vector<std::string>{"Urlaub/Tag 1/IMG_1.bmp", "Urlaub/Tag 2/IMG_2.bmp", "a.bmp"}));
    EXPECT_EQ(read_bmp(dir, "weit/weg/klein/Urlaub/Tag 1/IMG_1.bmp").width(), 10);
    EXPECT_EQ(test::file_tree(dir.path() / "Bilder"), sources);

    // A selection keeps the tree below the folder common to all of it; a
    // relative folder is the working folder's.
    const Finished picked = verkleinern({"-q", "-o", "sel", "Bilder/Urlaub/Tag 1/IMG_1.bmp", "Bilder/Urlaub/Tag 2"},
                                        "", Streams{.folder = dir.folder()});
    EXPECT_EQ(picked.status, 0) << picked.err;
    EXPECT_EQ(files_below_of(dir.path() / "sel"), (std::vector<std::string>{"Tag 1/IMG_1.bmp", "Tag 2/IMG_2.bmp"}));
    // One file: its folder is the base.
    const Finished one = verkleinern({"-q", "--output=einer", "Bilder/Urlaub/Tag 1/IMG_1.bmp"}, "",
                                     Streams{.folder = dir.folder()});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(files_below_of(dir.path() / "einer"), (std::vector<std::string>{"IMG_1.bmp"}));
}

TEST(Verkleinern, AnOutputFolderInsideTheSourcesIsNeverASource)
{
    TempDir dir;
    put_bmp(dir, "Bilder/a.bmp", 40, 40);
    put_bmp(dir, "Bilder/Urlaub/b.bmp", 40, 40);
    // Reached through a link as well as by its own name.
    std::filesystem::create_directories(dir.path() / "Bilder/klein");
    // With --follow-links this link leads from inside the sources back to the output folder.
    // Comparing paths by their text would not notice that, so the folder has to be recognised by
    // what it is.
    std::filesystem::create_directory_symlink(dir.path() / "Bilder/klein", dir.path() / "Bilder/Urlaub/verweis");
    const std::vector<std::string> expected{"Urlaub/b.bmp", "a.bmp"};
    // On the first pass the output folder is empty. The second finds two results there, and if it
    // were searched, either by name or through the link, more files than the two expected would
    // appear.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const Finished run =
            verkleinern({"-q", "-r", "--follow-links", "-o", dir.file("Bilder/klein"), dir.file("Bilder")});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(files_below_of(dir.path() / "Bilder/klein"), expected);
        EXPECT_EQ(read_bmp(dir, "Bilder/klein/a.bmp").width(), 20);
    }
}

TEST(Verkleinern, AnOutputFolderThatCannotTakeTheResultsIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* what;
        // The options are kept with {dir} in them, since the table is made before any of the
        // folders exist.
        std::vector<std::string> options;  // the sources' folder follows
        int status;
        // Only the beginning of the message is compared, because a refused command line may be
        // followed by a hint about --help.
        std::string err;  // {dir} stands for the test's folder
    };
    const Case cases[] = {
        {"the sources' own folder", {"-o", "{dir}Bilder"}, 2,
         "The output folder must be named and must not be one of the originals' folders.\n"},
        {"the same through a link", {"-o", "{dir}link"}, 2,
         "The output folder must be named and must not be one of the originals' folders.\n"},
        {"with --folder", {"-o", "{dir}out", "--folder", "x"}, 2,
         "verkleinern: --output cannot be used with --folder, --prefix or --replace\n"},
        {"with --prefix", {"--prefix", "x", "--output", "{dir}out"}, 2,
         "verkleinern: --output cannot be used with --folder, --prefix or --replace\n"},
        {"with --replace", {"--replace", "-o", "{dir}out"}, 2,
         "verkleinern: --output cannot be used with --folder, --prefix or --replace\n"},
        {"below a file", {"-o", "{dir}datei/out"}, 1, "verkleinern: {dir}datei: I/O error 183.\n"},
    };
    // Replaces one mark after another until none is left. That ends only because the folder's path
    // does not contain "{dir}" itself. The path ends in a slash, so "{dir}out" becomes a name
    // inside the folder.
    const auto filled = [](std::string text, const TempDir& dir) {
        for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;)
            text.replace(at, 5, dir.folder());
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        put_bmp(dir, "Bilder/a.bmp", 20, 20);
        test::write_file(dir.path() / "datei", std::vector<std::uint8_t>{1});
        // The link gives the sources' folder a second name, which has to be refused like the
        // first.
        std::filesystem::create_directory_symlink(dir.path() / "Bilder", dir.path() / "link");
        const auto before = test::file_tree(dir.path());
        std::vector<std::string> arguments{"-q", "--lang", "en"};
        for (const std::string& option : c.options)
            arguments.push_back(filled(option, dir));
        arguments.push_back(dir.file("Bilder"));
        const Finished run = verkleinern(arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.err.starts_with(filled(c.err, dir))) << run.err;
        // Refused means refused before the first write: the folders must be the same as before,
        // and not even an empty output folder may have been made.
        EXPECT_EQ(test::file_tree(dir.path()), before);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
    }
}

TEST(Verkleinern, AFolderInsideTheOutputFolderThatIsALinkIsNeverFollowed)
{
    TempDir dir;
    put_bmp(dir, "Bilder/a.bmp", 20, 20);
    put_bmp(dir, "Bilder/Urlaub/b.bmp", 20, 20);
    std::filesystem::create_directories(dir.path() / "anderswo");
    std::filesystem::create_directories(dir.path() / "out");
    // A result for Bilder/Urlaub/b.bmp would have to pass through this link and end up in
    // anderswo, outside the folder the user named.
    std::filesystem::create_directory_symlink(dir.path() / "anderswo", dir.path() / "out/Urlaub");
    const Finished run = verkleinern({"-q", "-r", "--lang", "en", "-o", dir.file("out"), dir.file("Bilder")});
    EXPECT_EQ(run.status, 1);
    // The message has to name the link in the way. That anderswo stays empty shows that the run
    // stopped before writing through it and not after.
    EXPECT_NE(run.err.find(dir.file("out/Urlaub")), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "anderswo"));
}

TEST(Verkleinern, TheOtherOptionsWorkInsideTheOutputFolder)
{
    TempDir dir;
    put_bmp(dir, "Bilder/a.bmp", 40, 40);
    put_bmp(dir, "Bilder/Urlaub/b.bmp", 40, 40);
    const std::string out = dir.file("out");
    const Finished sizes = verkleinern({"-q", "-r", "-o", out, "-s", "50%", "-s", "10x10", "--to", "png",
                                        "--keep-times", dir.file("Bilder")});
    EXPECT_EQ(sizes.status, 0) << sizes.err;
    // Each size gives a file with its label, and the tree is kept. "10x10" sorts before "50pct" in
    // the expected list.
    EXPECT_EQ(files_below_of(dir.path() / "out"),
              (std::vector<std::string>{"Urlaub/b-10x10.png", "Urlaub/b-50pct.png", "a-10x10.png", "a-50pct.png"}));
    // A result made moments ago would have the present time; equality with the source shows that
    // --keep-times also works below the output folder and with a changed format.
    EXPECT_EQ(std::filesystem::last_write_time(dir.path() / "out/Urlaub/b-50pct.png"),
              std::filesystem::last_write_time(dir.path() / "Bilder/Urlaub/b.bmp"));

    const Finished named = verkleinern({"-q", "-r", "-o", out, "--name", "klein-{name}", dir.file("Bilder")});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out/Urlaub/klein-b.bmp"));

    // Only what is missing is made again.
    ASSERT_EQ(verkleinern({"-q", "-r", "-o", out, dir.file("Bilder")}).status, 0);
    // One of the results made by the run above is taken away, so --update has exactly one picture
    // to do.
    std::filesystem::remove(dir.path() / "out/a.bmp");
    const Finished update = verkleinern({"-r", "--update", "--lang", "en", "-o", out, dir.file("Bilder")});
    EXPECT_EQ(update.status, 0) << update.err;
    EXPECT_EQ(progress_paths(update.err), std::vector<std::string>{dir.file("Bilder/a.bmp")});
    EXPECT_NE(update.out.find("in the folder \"" + out + "\""), std::string::npos) << update.out;

    // A failing file is skipped, the others written below the folder.
    test::write_file(dir.path() / "Bilder/Urlaub/kaputt.bmp", std::vector<std::uint8_t>{'B', 'M', 0});
    // The earlier results would hide what this run writes, so the output folder is removed and has
    // to be created again.
    std::filesystem::remove_all(dir.path() / "out");
    const Finished going = verkleinern({"-q", "-r", "--keep-going", "-o", out, dir.file("Bilder")});
    EXPECT_EQ(going.status, 1);
    EXPECT_EQ(files_below_of(dir.path() / "out"), (std::vector<std::string>{"Urlaub/b.bmp", "a.bmp"}));
}

TEST(Verkleinern, AReadOnlyOutputFolderIsNamedAndNothingIsWritten)
{
    TempDir dir, disk_dir;
    OwnFileSystem disk(disk_dir, "1m");
    if (!disk.mounted())
        GTEST_SKIP() << "no permission to mount a file system";
    put_bmp(dir, "a.bmp", 20, 20);
    put_bmp(dir, "b.bmp", 20, 20);
    ASSERT_TRUE(disk.make_read_only());
    // The empty name stands for the read-only folder itself, which exists but cannot be written
    // to, and "neu" for one that cannot be created in it. Both have to give the same message.
    for (const char* folder : {"", "neu"}) {
        const std::string out = disk_dir.file(folder);
        const Finished run = verkleinern({"-q", "--keep-going", "--lang", "en", "-o", out, dir.folder()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(out + ": File access denied."), std::string::npos) << run.err;
        // The fault lies with the folder and not with a picture. Even with --keep-going it has to
        // be reported once for the folder, and not for every source.
        EXPECT_EQ(run.err.find("a.bmp"), std::string::npos) << run.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(disk_dir.path()));
}

// ---- Replacing the originals ------------------------------------------------

// Each test trashes into a home of its own; a file the trash refuses leaves
// GLib a record it keeps, which the leak check finds by unwinding the slow way.
class Replace : public ::testing::Test {
protected:
    // Members are made in the order they stand and destroyed in reverse. The folders have to come
    // first: data_home needs the path of home, and the variables are restored before the folders
    // are removed.
    TempDir home, dir;
    // The trash lies below the user's data folder, which this variable sets. The tests thus fill
    // home/Trash and never touch the trash of the person running them.
    Environment data_home{"XDG_DATA_HOME", home.path().c_str()};
    // The option is added behind what the variable already holds, so settings of the test run stay
    // in force. The joined text is a temporary; it lives until the constructor has passed it to
    // setenv, which makes its own copy.
    Environment leaks{"LSAN_OPTIONS", (std::string(std::getenv("LSAN_OPTIONS") ? std::getenv("LSAN_OPTIONS") : "") +
                                       ":fast_unwind_on_malloc=0")
                                          .c_str()};

    std::filesystem::path trash() const { return home.path() / "Trash"; }
    std::string text_of(const std::filesystem::path& path) const
    {
        const std::vector<std::uint8_t> bytes = test::read_file(path);
        return {bytes.begin(), bytes.end()};
    }
};

TEST_F(Replace, EachResultTakesItsSourcesPlaceAndTheOriginalCanBeRestored)
{
    struct Case {
        std::vector<std::string> options;
        std::string source, result;
    };
    const std::vector<std::uint8_t> pixels = test::ramp_pixels(64, 48);
    for (const Case& c : {Case{{"-p", "50"}, "Urlaub am See.jpg", "Urlaub am See.jpg"},
                          Case{{"-x", "32", "--to", "png"}, "photo.jpg", "photo.png"}}) {
        SCOPED_TRACE(c.source + " -> " + c.result);
        // Both cases share the fixture's folders, so the trash and the pictures of the first have
        // to go. Otherwise the listing of the folder below would find its result as well.
        std::filesystem::remove_all(trash());
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove_all(entry.path());
        const std::vector<std::uint8_t> original = test::libjpeg_encode(64, 48, pixels);
        test::write_file(dir.path() / c.source, original);
        // The nanoseconds are set too, so a result that got only the whole seconds of the source's
        // time fails the comparison further down.
        const timespec times[2] = {{1'000'000'000, 0}, {1'234'567'890, 500}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(c.source).c_str(), times, 0), 0);
        std::vector<std::string> arguments{"-q", "--replace", "--keep-times", "--lang", "en"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(dir.folder());
        const Finished run = verkleinern(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        // The size of a JPEG depends on the encoder, so the expected line is built from the real
        // sizes with the program's own function. How that function writes numbers has a test of
        // its own.
        EXPECT_EQ(run.out, "All images have been resized.\n1 image, " + byte_size_text(Language::english, original.size()) +
                               " \u2192 " +
                               byte_size_text(Language::english, std::filesystem::file_size(dir.path() / c.result)) +
                               ", in place of the originals\n");

        // Only the result where the source was: no temporary, no folder.
        EXPECT_EQ(files_below(dir), std::vector<std::string>{c.result});
        if (c.result.ends_with(".png")) {
            int width = 0, height = 0;
            read_png(dir.file(c.result), width, height);
            EXPECT_EQ(width, 32);
        } else {
            EXPECT_EQ(test::libjpeg_decode(test::read_file(dir.path() / c.result)).width, 32);
        }
        struct stat result {};
        ASSERT_EQ(::stat(dir.file(c.result).c_str(), &result), 0);
        EXPECT_EQ(result.st_mtim.tv_sec, times[1].tv_sec);
        EXPECT_EQ(result.st_mtim.tv_nsec, times[1].tv_nsec);
        // The result is the user's picture now: it carries no mark of a result.
        EXPECT_LT(::getxattr(dir.file(c.result).c_str(), "user.fotos-verkleinern.result", nullptr, 0), 0);

        // The trash keeps the file below files and a description of the same name below info. The
        // bytes must be those of the original: it has to be moved there before the result takes
        // its place.
        EXPECT_EQ(test::read_file(trash() / "files" / c.source), original);
        std::string escaped = c.source;
        // The description stores the path in percent-encoded form, so spaces become %20. Only the
        // first case has a name with spaces; the other is written as it is.
        if (const auto space = escaped.find(' '); space != std::string::npos)
            escaped = "Urlaub%20am%20See.jpg";
        EXPECT_TRUE(text_of(trash() / "info" / (c.source + ".trashinfo"))
                        .starts_with("[Trash Info]\nPath=" + dir.path().string() + "/" + escaped + "\n"));
    }
    // A later run takes the replaced file as a source.
    const Finished later = verkleinern({"-q", "--lang", "en", dir.folder()});
    ASSERT_EQ(later.status, 0) << later.err;
    // With the mark of a result the picture would be passed over as already done. That it gets a
    // result in Neu shows that it counts as an original again.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Neu/photo.png"));
}

TEST_F(Replace, AResultNeverTakesTheNameOfAnotherFile)
{
    const std::vector<std::uint8_t> pixels = test::ramp_pixels(16, 16);
    test::write_file(dir.path() / "a.jpg", test::libjpeg_encode(16, 16, pixels));
    test::write_file(dir.path() / "a.png", std::vector<std::uint8_t>{'n', 'o', 't', 'e'});
    const auto before = test::file_tree(dir.path());
    // -t jpg keeps a.png from being a source, so the message calls it an existing file. In the
    // second half below, the file in the way is a source itself and is called an original.
    const Finished run = verkleinern({"-q", "--replace", "--to", "png", "-t", "jpg", "--lang", "en", dir.folder()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "verkleinern: The result of " + dir.file("a.jpg") + " would overwrite the existing file " +
                           dir.file("a.png") + ".\n");
    EXPECT_EQ(test::file_tree(dir.path()), before);
    // No trash folder exists, so the check came before the original was moved. Otherwise a.jpg
    // would be in the trash without a result to stand in its place.
    EXPECT_FALSE(std::filesystem::exists(trash()));

    // Nor of another source, whose own result would then have that name too.
    TempDir both;
    put_bmp(both, "b.bmp", 16, 16);
    write_png(both.file("b.png"), 16, 16, pixels);
    const auto sources = test::file_tree(both.path());
    // Both results would be called b.png. The bitmap fails because that name belongs to an
    // original, and the PNG because its result would share the name with the bitmap's. Neither may
    // win, so both files have to stay as they were.
    const Finished two = verkleinern({"-q", "--replace", "--to", "png", "--keep-going", "--lang", "en", both.folder()});
    EXPECT_EQ(two.status, 1);
    EXPECT_NE(two.err.find("The result of " + both.file("b.bmp") + " would overwrite the original " + both.file("b.png")),
              std::string::npos)
        << two.err;
    EXPECT_NE(two.err.find("would have the same name as that of " + both.file("b.bmp")), std::string::npos) << two.err;
    EXPECT_EQ(test::file_tree(both.path()), sources);
    EXPECT_FALSE(std::filesystem::exists(trash()));
}

TEST_F(Replace, WhereTheTrashCannotTakeTheOriginalItStaysAsItWas)
{
    // A memory file system has no trash; a read-only folder lets nothing in or out.
    for (const bool read_only : {false, true}) {
        SCOPED_TRACE(read_only ? "read-only" : "no trash");
        // Mounted anew in each round and unmounted at its end. The picture has to be written after
        // the mount, which hides what the folder held before.
        OwnFileSystem disk(dir, "1m");
        if (!disk.mounted())
            GTEST_SKIP() << "no permission to mount a file system";
        put_bmp(dir, "a.bmp", 20, 20);
        if (read_only) {
            ASSERT_TRUE(disk.make_read_only());
        }
        const auto before = test::file_tree(dir.path());
        const Finished run = verkleinern({"-q", "--replace", "--lang", "en", dir.folder()});
        EXPECT_EQ(run.status, 1);
        // The two cases fail at different steps. On a read-only folder the new file cannot even be
        // created beside the source; on the memory file system it can, and the run fails only at
        // the trash.
        EXPECT_EQ(run.err, "verkleinern: " + (read_only ? "Cannot create file " + dir.file("a.bmp")
                                                        : "Cannot move " + dir.file("a.bmp") +
                                                              " to the trash: Its file system has no trash") +
                               ".\n");
        EXPECT_EQ(test::file_tree(dir.path()), before);  // the temporary is gone too
        EXPECT_FALSE(std::filesystem::exists(trash() / "files"));
    }
}

TEST_F(Replace, OnlyWhatTheUserMeantIsReplacedAndEachFileOnce)
{
    // An unpacked archive links to the user's documents; the trash holds a
    // photo deleted earlier; a photo is named twice.
    put_bmp(home, "Documents/private.bmp", 40, 40);
    put_bmp(home, "Trash/files/deleted.bmp", 40, 40);
    put_bmp(dir, "extracted/a.bmp", 40, 40);
    // One link leads to a folder of pictures and the other to the trash. Without --follow-links
    // neither may be entered, and Documents is reached only because home is named on the command
    // line as well.
    std::filesystem::create_directory_symlink(home.path() / "Documents", dir.path() / "extracted/evil");
    std::filesystem::create_directory_symlink(home.path() / "Trash", dir.path() / "extracted/bin");
    const auto kept = test::file_tree(home.path());
    // The second path is the same picture written differently, with "./" in it. Paths have to be
    // compared by the file they lead to, or a.bmp would be replaced twice.
    const Finished run = verkleinern({"-q", "-r", "--replace", "--lang", "en", dir.file("extracted"),
                                      dir.folder() + "./extracted/a.bmp", home.folder()});
    ASSERT_EQ(run.status, 0) << run.err;
    // Halved once, 40 gives 20; a second time it would be 10. A second move to the trash would
    // also have left an entry numbered 2, whose absence is checked below.
    EXPECT_EQ(read_bmp(dir, "extracted/a.bmp").width(), 20);  // halved once
    // Documents was searched as the folder named, its photo replaced; the trash was not.
    EXPECT_EQ(read_bmp(home, "Documents/private.bmp").width(), 20);
    // The trash lies inside the folder named, yet its contents must not be searched, or deleted
    // pictures would be replaced and moved into the trash again.
    EXPECT_EQ(test::read_file(home.path() / "Trash/files/deleted.bmp"), kept.at("Trash/files/deleted.bmp"));
    EXPECT_TRUE(text_of(trash() / "info/a.bmp.trashinfo")
                    .starts_with("[Trash Info]\nPath=" + dir.path().string() + "/extracted/a.bmp\n"));
    EXPECT_FALSE(std::filesystem::exists(trash() / "info/a.2.bmp.trashinfo"));

    // Reached only through the archive's link, Documents is left alone unless asked for.
    TempDir other;
    put_bmp(other, "private.bmp", 40, 40);
    // The link has to be removed before one of the same name can point to the new folder. other is
    // not named on the command line, so this link is the only way to it.
    std::filesystem::remove(dir.path() / "extracted/evil");
    std::filesystem::create_directory_symlink(other.path(), dir.path() / "extracted/evil");
    const Finished linked = verkleinern({"-q", "-r", "--replace", "--lang", "en", dir.file("extracted")});
    ASSERT_EQ(linked.status, 0) << linked.err;
    EXPECT_EQ(read_bmp(other, "private.bmp").width(), 40);
    const Finished followed =
        verkleinern({"-q", "-r", "--follow-links", "--replace", "--lang", "en", dir.file("extracted")});
    ASSERT_EQ(followed.status, 0) << followed.err;
    // Asked to follow links, the run enters other and replaces the picture. The last check shows
    // that the trash stays closed even then, although the link bin leads there.
    EXPECT_EQ(read_bmp(other, "private.bmp").width(), 20);
    EXPECT_EQ(test::read_file(home.path() / "Trash/files/deleted.bmp"), kept.at("Trash/files/deleted.bmp"));
}

TEST(Verkleinern, APipeNamedFailsWithItsNameAndTheRunGoesOn)
{
    TempDir dir;
    // Opening a pipe that nobody writes to blocks until a writer comes. The run therefore has to
    // look at the kind of file before it opens it, or this test would never end.
    ASSERT_EQ(::mkfifo(dir.file("pipe.jpg").c_str(), 0600), 0);
    put_bmp(dir, "a.bmp", 8, 8);
    // The pipe is named first, so the result of a.bmp shows that the run got past it.
    const Finished run = verkleinern({"-q", "--keep-going", "--lang", "de", dir.file("pipe.jpg"), dir.file("a.bmp")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Einige Fotos konnten nicht verkleinert werden. Alle anderen wurden verkleinert.\n"
                       "Keine gewöhnliche Datei, sondern eine Pipe, ein Gerät oder ein Socket; sie wird nicht gelesen: " +
                           dir.file("pipe.jpg") + ".\n");
    EXPECT_EQ(read_bmp(dir, "Neu/a.bmp").width(), 4);
}

TEST_F(Replace, IsRefusedWhereASourceWouldHaveNoSingleResultInItsPlace)
{
    put_bmp(dir, "a.bmp", 20, 20);
    const auto before = test::file_tree(dir.path());
    // Each of these options contradicts putting exactly one result where the source was: skipping
    // by date, two ways of placing results elsewhere, two sizes for one source, and a name
    // pattern. All have to be refused as a wrong command line, before a.bmp is touched.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--update"}, {"--folder", "Klein"}, {"--prefix", "klein"}, {"-s", "50%", "-s", "10%"},
          {"--name", "{name}"}}) {
        std::vector<std::string> arguments{"--replace", "--lang", "en"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(dir.folder());
        const Finished run = verkleinern(arguments);
        EXPECT_EQ(run.status, 2) << options[0];
        // The other option differs in each round, so the message is only checked for the one that
        // is common to all.
        EXPECT_NE(run.err.find("--replace"), std::string::npos) << run.err;
    }
    EXPECT_EQ(test::file_tree(dir.path()), before);
}

}  // namespace
}  // namespace fv
