// A whole run over a folder of HEIC and AVIF photos with the real codecs.
#include "formats/format_table.h"
#include "heif/heif_maker.h"
#include "run/resize_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fv {
namespace {

TEST(HeifRun, AFolderOfHeicAndAvifPhotosIsHalvedIntoTheirFormats)
{
    test::TempDir dir;
    // The two sources differ in size as well as format, so results that were swapped would be
    // noticed.
    test::write_file(dir.file("a.heic"), test::make_heif({.width = 64, .height = 48}));
    test::write_file(dir.file("b.avif"), test::make_heif({.width = 80, .height = 60, .format = heif_compression_AV1}));
    // No target size is set, so the halving comes from the defaults of RunSettings.
    RunSettings settings;
    settings.source_folder = dir.folder();
    settings.language = Language::english;
    ResizeRun run(format_table());
    ASSERT_EQ(run.start(settings), RunOutcome::completed);

    // libheif reads the results from the Neu subfolder. The MIME type comes from the file's bytes,
    // so a correct extension alone would not pass.
    const test::HeifFacts heic = test::heif_facts(test::read_file(dir.file("Neu/a.heic")));
    EXPECT_EQ(heic.mime, "image/heic");
    EXPECT_EQ(heic.width, 32);
    EXPECT_EQ(heic.height, 24);
    const test::HeifFacts avif = test::heif_facts(test::read_file(dir.file("Neu/b.avif")));
    EXPECT_EQ(avif.mime, "image/avif");
    EXPECT_EQ(avif.width, 40);
    EXPECT_EQ(avif.height, 30);
}

}  // namespace
}  // namespace fv
