// The run's GIF codec, and a whole run over a folder of GIF files.
#include "codecs/codec_table.h"
#include "engine/resize_run.h"
#include "gif/gif_codec.h"
#include "gif/gif_image.h"
#include "gif_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fv {
namespace {

using test::Bytes;
using test::GifBuilder;
using test::TempDir;

const std::filesystem::path suite = std::filesystem::path(FV_FIXTURES_DIR) / "gif" / "suite";

TEST(GifCodec, DecodesTheFirstFrameAndCarriesTheScreenBytes)
{
    TempDir dir;
    Bytes pixels(24);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i % 4);
    test::write_file(dir.path() / "a.gif", GifBuilder()
                                               .header(6, 4, 0x81, 3, 49)
                                               .colours(4)
                                               .descriptor(0, 0, 6, 4)
                                               .image_data(pixels)
                                               .descriptor(0, 0, 6, 4)
                                               .image_data(Bytes(24, 0))
                                               .trailer()
                                               .bytes());
    const GifCodec codec;
    const DecodedImage decoded = codec.decode(dir.file("a.gif"), unlimited_pixels());
    ASSERT_EQ(decoded.raster.width(), 6);
    ASSERT_EQ(decoded.raster.height(), 4);
    EXPECT_EQ(decoded.raster.pixel(1, 0), (ColourEntry{3, 2, 1, 0}));
    EXPECT_EQ(decoded.source.gif_background_index, 3);
    EXPECT_EQ(decoded.source.gif_aspect_ratio, 49);

    // The result keeps them; the frame is the raster on the cube.
    TBitmap raster;
    raster.allocate(PixelFormat::bits24, 3, 2);
    for (int y = 0; y < 2; ++y)
        std::fill(raster.row(y), raster.row(y) + 9, std::uint8_t{200});
    ByteSink sink;
    codec.encode(raster, decoded.source, sink);
    const auto bytes = sink.bytes();
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 13), (Bytes{'G', 'I', 'F', '8', '7', 'a', 3, 0, 2, 0, 0x77, 3, 49}));
    TGIFImage again;
    again.LoadFromBytes(bytes);
    EXPECT_EQ(Bytes(again.frame(0).pixels().begin(), again.frame(0).pixels().end()), Bytes(6, 129));

    EXPECT_THROW(codec.decode(dir.file("missing.gif"), unlimited_pixels()), Error);
}

TEST(GifCodec, ReservesTheScreenAndEveryFrame)
{
    TempDir dir;
    // A 2 × 2 frame on a 300 × 300 screen.
    test::write_file(dir.path() / "small.gif",
                     GifBuilder().header(300, 300, 0x81).colours(4).descriptor(0, 0, 2, 2).image_data({0, 1, 2, 3}).trailer().bytes());
    PixelLimit enough(300 * 300 + 4);
    EXPECT_EQ(GifCodec().decode(dir.file("small.gif"), enough).raster.width(), 300);
    PixelLimit too_few(300 * 300);
    EXPECT_THROW(GifCodec().decode(dir.file("small.gif"), too_few), Error);
}

TEST(GifCodec, WholeRunOverTheSuite)
{
    TempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(suite))
        if (entry.path().extension() == ".gif")
            std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename());
    ResizeRun run(default_codec_table());
    RunSettings settings;
    settings.source_folder = dir.folder();
    settings.jobs = 2;
    ASSERT_EQ(run.start(settings), RunOutcome::completed);
    EXPECT_EQ(run.file_list().size(), 13u);
    for (const std::string& path : run.file_list()) {
        const std::filesystem::path source(path);
        TGIFImage in, out;
        in.LoadFromBytes(test::read_file(source));
        out.LoadFromBytes(test::read_file(dir.path() / "Neu" / source.filename()));
        ASSERT_EQ(out.frame_count(), 1u) << path;
        EXPECT_EQ(out.Width(), (in.Width() + 1) / 2) << path;
        EXPECT_EQ(out.Height(), (in.Height() + 1) / 2) << path;
        EXPECT_EQ(out.header().descriptor().background_index, in.header().descriptor().background_index);
    }
}

}  // namespace
}  // namespace fv
