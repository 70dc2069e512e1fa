// Runs the real verkleinern binary on folders made for each test.
#include "engine/bmp.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace fv {
namespace {

using test::TempDir;

struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

Finished verkleinern(std::vector<std::string> arguments)
{
    TempDir streams;
    const std::string out = streams.file("out"), err = streams.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    arguments.insert(arguments.begin(), VERKLEINERN);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    Finished finished;
    if (posix_spawn(&pid, VERKLEINERN, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    const auto o = test::read_file(out), e = test::read_file(err);
    finished.out.assign(o.begin(), o.end());
    finished.err.assign(e.begin(), e.end());
    return finished;
}

void put_bmp(const TempDir& dir, const std::string& name, std::int32_t width, std::int32_t height)
{
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width * 3; ++x)
            raster.row(y)[x] = static_cast<std::uint8_t>(x * 7 + y);
    test::write_file(dir.path() / name, encode_bmp(raster));
}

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
    const Finished top = verkleinern({"--percent", "50", "--lang", "en", dir.folder()});
    EXPECT_EQ(top.status, 0) << top.err;
    EXPECT_EQ(top.out, "All images have been resized.\n");
    EXPECT_EQ(top.err, "1/1 " + dir.file("a.bmp") + "\n");
    EXPECT_EQ(read_bmp(dir, "Neu/a.bmp").width(), 20);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "sub/Neu"));

    const Finished all = verkleinern({"-r", "-q", "-x", "10", "--lang", "de", dir.folder()});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, "Alle Fotos wurden verkleinert.\n");
    EXPECT_EQ(all.err, "");
    const TBitmap b = read_bmp(dir, "sub/Neu/b.bmp");
    EXPECT_EQ(b.width(), 10);
    EXPECT_EQ(b.height(), 5);  // 11 × 10 div 21
}

TEST(Verkleinern, PrefixModeAndTypeFilter)
{
    TempDir dir;
    put_bmp(dir, "a.bmp", 8, 8);
    EXPECT_EQ(verkleinern({"-q", "-t", "jpg", "--lang", "en", dir.folder()}).err, "No matching files were found.\n");
    const Finished done = verkleinern({"-q", "--prefix", "klein", "-p", "25", dir.folder()});
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(read_bmp(dir, "klein_a.bmp").width(), 2);
}

TEST(Verkleinern, ExitStatusTellsWhatHappened)
{
    TempDir dir;
    EXPECT_EQ(verkleinern({"--lang", "en", dir.folder()}).status, 1);  // nothing to do
    EXPECT_EQ(verkleinern({"--percent", "0", dir.folder()}).status, 2);
    EXPECT_EQ(verkleinern({"--folder", "a", "--prefix", "b", dir.folder()}).status, 2);
    EXPECT_EQ(verkleinern({"--whatever"}).status, 2);
    EXPECT_EQ(verkleinern({dir.file("missing")}).status, 2);
    const Finished help = verkleinern({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--subfolders"), std::string::npos);

    const Finished no_name = verkleinern({"--folder", "", "--lang", "en", dir.folder()});
    EXPECT_EQ(no_name.status, 2);
    EXPECT_NE(no_name.err.find("Please enter a name for the new directory"), std::string::npos);
}

TEST(Verkleinern, AFailureEndsTheRunAndKeepsEarlierResults)
{
    TempDir dir;
    put_bmp(dir, "a/good.bmp", 8, 8);
    test::write_file(dir.path() / "b" / "bad.bmp", std::vector<std::uint8_t>{'N', 'O', 'T', 'B', 'M', 'P', 0, 0, 0, 0, 0, 0, 0, 0});
    const Finished run = verkleinern({"-r", "-q", "--lang", "en", dir.folder()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Bitmap image is not valid.\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "b/Neu/bad.bmp"));
    EXPECT_EQ(test::read_file(dir.path() / "b/bad.bmp").size(), 14u);
}

}  // namespace
}  // namespace fv
