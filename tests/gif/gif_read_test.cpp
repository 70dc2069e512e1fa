// The image model, colour maps, LZW decoder and reader.
#include "gif/gif_image.h"
#include "gif/lzw_decoder.h"
#include "gif_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fv {
namespace {

using test::BitPacker;
using test::Bytes;
using test::GifBuilder;

using Warnings = std::vector<GifFailure>;

// Exercises GIF reading on three levels: the image model and colour maps by direct calls,
// TLZWDecoder on code streams packed here, and whole files put together by GifBuilder. load keeps
// the image together with its warnings and load_error reports the cause of a failure, which
// separates damage that is tolerated from damage that ends a load. decode runs every stream twice,
// through Check and through Decode, and requires the same warnings and end position. Expected
// pixels come from reference_lzw's input or from codes chosen by hand, so the decoder is not
// measured by itself.
struct Loaded {
    // On the heap, so the image keeps its address when a Loaded is moved.
    std::unique_ptr<TGIFImage> image = std::make_unique<TGIFImage>();
    // In order of arrival; the tests compare order and number as well as kind.
    Warnings warnings;
};

Loaded load(const Bytes& file, GifLoad extent = GifLoad::every_frame)
{
    Loaded loaded;
    // Set before the load, since this handler is the one way in which the tests learn of tolerated
    // damage.
    loaded.image->OnWarning = [&w = loaded.warnings](const void*, int, GifFailure warning) { w.push_back(warning); };
    loaded.image->LoadFromBytes(file, extent);
    return loaded;
}

std::error_code load_error(const Bytes& file)
{
    // No warning handler is set here, so a load has to cope without one. The code is empty when
    // nothing was thrown.
    return test::failure_of([&] { TGIFImage().LoadFromBytes(file); });
}

std::error_code cause(GifFailure failure) { return make_error_code(failure); }

Bytes pixels_of(const TGIFSubImage& frame) { return {frame.pixels().begin(), frame.pixels().end()}; }

// Indices below modulo that do not simply repeat, as i / 5 shifts the pattern after every five
// pixels. With modulo 4 it begins 0 3 2 1 0 0.
Bytes ramp(std::size_t count, int modulo)
{
    Bytes pixels(count);
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 5) % static_cast<std::size_t>(modulo));
    return pixels;
}

// ---- model ----------------------------------------------------------------

TEST(GifModel, NewImageHasTheCreationSettings)
{
    // The values below are the defaults that code relies on when it sets nothing; a change to any
    // of them has to be made here as well.
    TGIFImage image;
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
    const GifSettings& s = image.settings();
    EXPECT_EQ(s.draw_options, 1551);
    EXPECT_EQ(s.color_reduction, 6);
    EXPECT_EQ(s.reduction_bits, 8u);
    EXPECT_EQ(s.dithering, 0);
    EXPECT_EQ(s.compression, 0);
    EXPECT_EQ(s.thread_priority, 3);
    EXPECT_EQ(s.animation_speed, 100u);
    EXPECT_EQ(s.background_colour, 0x1FFFFFFFu);
    EXPECT_EQ(image.header().descriptor().packed, 0x77);
    EXPECT_FALSE(image.web_palette_mode());
    EXPECT_TRUE(TGIFImage(true).web_palette_mode());
}

TEST(GifModel, ResetKeepsBackgroundAndAspect)
{
    // Background 5 lies outside the table of four colours. It is kept as a plain byte, both by the
    // load and by the reset.
    Loaded loaded = load(GifBuilder().header(4, 4, 0x81, 5, 49).colours(4).descriptor(0, 0, 4, 4).image_data(Bytes(16, 1)).trailer().bytes());
    TGIFImage& image = *loaded.image;
    image.ResetImage();
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.header().descriptor().background_index, 5);
    EXPECT_EQ(image.header().descriptor().aspect_ratio, 49);
}

TEST(GifModel, PlaceFrameReplacesPixelsAndGrowsTheScreen)
{
    TGIFImage image;
    Warnings warnings;
    image.OnWarning = [&](const void*, int, GifFailure warning) { warnings.push_back(warning); };
    // Belongs to the image from its construction on, though it is added much later: its size
    // already widens the screen before AddFrame.
    auto frame = std::make_unique<TGIFSubImage>(image);
    frame->PlaceFrame(0, 0, 3, 2);
    EXPECT_EQ(frame->pixels().size(), 6u);
    // Marks pixel (2, 1), so that the lines below can tell whether a resize keeps old pixels.
    frame->RowPointer(1)[2] = 9;
    EXPECT_TRUE(warnings.empty());  // the screen was 0 × 0: it grows silently
    frame->set_width(4);  // only the width: a new, zeroed array all the same
    EXPECT_EQ(frame->pixels().size(), 8u);
    EXPECT_EQ(frame->PixelIndexAt(2, 1), 0);
    EXPECT_EQ(image.Width(), 4);
    warnings.clear();
    // Right edge 2 + 4 = 6 against a screen of 4. The screen still grows, but now it had a size
    // before, hence the two warnings, in this order.
    frame->set_left(2);
    EXPECT_EQ(image.Width(), 6);
    EXPECT_EQ(warnings, (Warnings{GifFailure::width_too_small, GifFailure::exceeds_screen}));
    // The frame has rows 0 and 1; the row just past the end is refused, as is a negative column.
    EXPECT_EQ(test::failure_of([&] { frame->RowPointer(2); }), cause(GifFailure::invalid_pixel_coordinates));
    EXPECT_EQ(test::failure_of([&] { frame->PixelIndexAt(-1, 0); }), cause(GifFailure::invalid_pixel_coordinates));
    image.AddFrame(std::move(frame));
    // Below the 6 columns that the added frame needs, so the width is refused and stays as it was.
    // Making the screen wider is allowed.
    EXPECT_EQ(test::failure_of([&] { image.SetWidth(5); }), cause(GifFailure::width_too_small));
    EXPECT_EQ(image.Width(), 6);
    image.SetWidth(7);
    EXPECT_EQ(image.Width(), 7);

    // Never placed, so it has no size from which a pixel array could be made.
    TGIFSubImage empty(image);
    EXPECT_EQ(test::failure_of([&] { empty.EnsurePixelArray(); }), cause(GifFailure::image_empty));
}

TEST(GifModel, TransparentIndexIsCheckedAgainstTheEffectiveMap)
{
    TGIFImage image;
    Warnings warnings;
    image.OnWarning = [&](const void*, int, GifFailure warning) { warnings.push_back(warning); };
    TGIFSubImage frame(image);
    // The constructor alone ties the control to the frame; no AddExtension is needed for
    // graphic_control() to find it.
    auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
    control->set_transparent_index(20);  // no colours anywhere: kept
    EXPECT_EQ(control->transparent_index(), 20);
    for (int i = 0; i < 16; ++i)
        frame.color_map().AppendColor(static_cast<PackedColour>(i));
    // The same index again, now with 16 colours in the frame's own map: 20 is out of range and
    // becomes 0 with a warning. The check happens when the index is set, so an index set before
    // the colours arrive goes unchecked.
    control->set_transparent_index(20);
    EXPECT_EQ(control->transparent_index(), 0);
    EXPECT_EQ(warnings, Warnings{GifFailure::invalid_color_index});
    control->set_transparent(true);
    EXPECT_TRUE(frame.transparent());
    EXPECT_EQ(frame.graphic_control(), control.get());
    // Destroying the control also unties it, so the frame is left without a stale pointer and
    // counts as opaque again.
    control.reset();
    EXPECT_FALSE(frame.transparent());
    EXPECT_EQ(frame.graphic_control(), nullptr);
}

TEST(GifModel, PaletteQueryWithoutAnyTableFails)
{
    // Loading such a file succeeds; the missing table matters once a palette is asked for.
    Loaded loaded = load(GifBuilder().header(2, 1).descriptor(0, 0, 2, 1).image_data({0, 1}).trailer().bytes());
    try {
        loaded.image->Palette();
        ADD_FAILURE() << "no failure";
    } catch (const GIFException& e) {
        EXPECT_EQ(e.cause(), cause(GifFailure::no_color_table));
        EXPECT_STREQ(e.what(), "No global or local color table defined");
    }
}

TEST(GifModel, VersionsFollowTheFrames)
{
    TGIFImage image;
    // An image without frames has no version to ask for. A plain frame needs 1 and an extension
    // raises the whole image to 2.
    EXPECT_EQ(image.Version(), 0);
    image.AddFrame(std::make_unique<TGIFSubImage>(image));
    EXPECT_EQ(image.Version(), 1);
    image.frame(0).AddExtension(std::make_unique<TGIFCommentExtension>(image.frame(0)));
    EXPECT_EQ(image.Version(), 2);
    // The header is judged by itself: it stays at 1 beside an extension, and a nonzero aspect
    // ratio is enough to raise it.
    EXPECT_EQ(image.header().ItemVersion(), 1);
    image.header().descriptor().aspect_ratio = 49;
    EXPECT_EQ(image.header().ItemVersion(), 2);
}

// ---- colour maps ---------------------------------------------------------

TEST(GifColorMap, CapacityGrowthAndOverflow)
{
    TGIFImage image;
    TGIFColorMap& map = image.header().color_map();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(map.AppendColor(static_cast<PackedColour>(i)), i);
    // Sixteen entries exactly fill the first capacity; the seventeenth doubles it.
    EXPECT_EQ(map.capacity(), 16);
    map.AppendColor(0x123456);
    EXPECT_EQ(map.capacity(), 32);
    // A PackedColour has red in its lowest byte, so 0x123456 is red 0x56, green 0x34, blue 0x12.
    EXPECT_EQ(map.entry(16), (GifColour{0x56, 0x34, 0x12}));
    while (map.count() < 256)
        map.AppendColor(0);
    EXPECT_EQ(map.capacity(), 256);
    // Index 255 was the last one; a table never grows beyond 256 entries.
    EXPECT_EQ(test::failure_of([&] { map.AppendColor(0); }), cause(GifFailure::color_table_overflow));
    EXPECT_EQ(map.bits_per_pixel(), 8);

    const Bytes two = GifBuilder().raw({1, 2, 3, 4, 5, 6}).bytes();
    GifReadStream stream(two);
    // Loading replaces the 256 entries instead of adding to them, and the capacity falls back to
    // 16.
    map.LoadFromStream(stream, 2);
    EXPECT_EQ(map.capacity(), 16);
    EXPECT_EQ(map.count(), 2);
    EXPECT_EQ(map.bits_per_pixel(), 1);
    GifReadStream short_stream(two);
    // Three entries need nine bytes and the stream has six. The map is left empty, with neither
    // the two whole entries nor the earlier ones.
    EXPECT_EQ(test::failure_of([&] { map.LoadFromStream(short_stream, 3); }), cause(GifFailure::premature_end));
    EXPECT_EQ(map.count(), 0);
}

TEST(GifColorMap, FindColorAndColorAt)
{
    TGIFImage image;
    Warnings warnings;
    image.OnWarning = [&](const void*, int, GifFailure warning) { warnings.push_back(warning); };
    TGIFColorMap& map = image.header().color_map();
    EXPECT_EQ(test::failure_of([&] { map.ColorAt(0); }), cause(GifFailure::color_table_empty));
    // 0xAB stands at 3 and at 7. An unsorted map answers with the last match, and
    // AppendUniqueColor returns that index instead of adding a third copy.
    for (PackedColour c : {1u, 2u, 3u, 0xABu, 5u, 6u, 7u, 0xABu})
        map.AppendColor(c);
    EXPECT_EQ(map.FindColor(0xAB), 7);
    EXPECT_EQ(map.FindColor(0xCD), -1);
    EXPECT_EQ(map.AppendUniqueColor(0xAB), 7);
    // An index beyond the table falls back to entry 0 with a warning, while RemoveColor below
    // fails for one.
    EXPECT_EQ(map.ColorAt(300), 1u);
    EXPECT_EQ(warnings.back(), GifFailure::invalid_color_index);
    // The later entries move down by one, which puts the two copies of 0xAB at 2 and 6.
    map.RemoveColor(0);
    EXPECT_EQ(map.count(), 7);
    EXPECT_EQ(test::failure_of([&] { map.RemoveColor(7); }), cause(GifFailure::invalid_color_index));

    // A sorted map answers with its first match.
    auto frame = std::make_unique<TGIFSubImage>(image);
    frame->PlaceFrame(0, 0, 4, 1);
    // Entry 6 is used three times and entry 2 once, so sorting brings them to 0 and 1 in that
    // order. FindColor then gives 0, where a search for the last match would give 1.
    for (int x = 0; x < 4; ++x)
        frame->RowPointer(0)[x] = static_cast<std::uint8_t>(x == 0 ? 2 : 6);  // entries 2 and 6 hold 0xAB
    // Sorting the global map counts the pixels of the image's frames, so the frame has to be added
    // first.
    image.AddFrame(std::move(frame));
    ASSERT_TRUE(map.SortByUsage());
    EXPECT_EQ(map.FindColor(0xAB), 0);
}

TEST(GifColorMap, SortByUsageMovesEntriesAndPixels)
{
    TGIFImage image;
    TGIFSubImage frame(image);
    TGIFColorMap& map = frame.color_map();
    map.AppendColor(0xA);
    map.AppendColor(0xB);
    map.AppendColor(0xC);
    frame.PlaceFrame(0, 0, 6, 1);
    const Bytes pixels{1, 0, 1, 1, 1, 1};  // A once, B five times, C never
    std::copy(pixels.begin(), pixels.end(), frame.RowPointer(0));
    // B moves to 0 and A to 1, the unused C is dropped, and the pixels are renumbered in step: 1 0
    // 1 1 1 1 becomes 0 1 0 0 0 0, showing the same colours as before.
    EXPECT_TRUE(map.SortByUsage());
    EXPECT_TRUE(map.sorted());
    EXPECT_EQ(map.count(), 2);
    EXPECT_EQ(map.ColorAt(0), 0xBu);
    EXPECT_EQ(map.ColorAt(1), 0xAu);
    EXPECT_EQ(pixels_of(frame), (Bytes{0, 1, 0, 0, 0, 0}));

    // Usage already descending: nothing moves, the flag is set all the same.
    TGIFSubImage same(image);
    same.color_map().AppendColor(1);
    same.color_map().AppendColor(2);
    same.PlaceFrame(0, 0, 3, 1);
    // Leaves the pixels 0 0 1: entry 0 twice, entry 1 once.
    same.RowPointer(0)[2] = 1;
    EXPECT_TRUE(same.color_map().SortByUsage());
    EXPECT_EQ(same.color_map().count(), 2);
    EXPECT_EQ(pixels_of(same), (Bytes{0, 0, 1}));
    EXPECT_TRUE(same.color_map().sorted());
    // The global map of an image without frames does not sort.
    image.header().color_map().AppendColor(1);
    image.header().color_map().AppendColor(2);
    EXPECT_FALSE(image.header().color_map().SortByUsage());
}

TEST(GifColorMap, WritesUpToAPowerOfTwoAndMakesPalettes)
{
    TGIFImage image;
    TGIFColorMap& map = image.header().color_map();
    // An empty map gives a null palette, and taking a null palette leaves it empty.
    EXPECT_EQ(map.MakePalette(), nullptr);
    map.TakePalette({});
    EXPECT_EQ(map.count(), 0);
    // Colours in the map and entries in the file. The count is raised to the next power of two,
    // and never below 2: a single colour is written as two entries.
    for (auto [count, written] : {std::pair{3, 4}, {5, 8}, {129, 256}, {256, 256}, {1, 2}}) {
        map.Clear();
        for (int i = 0; i < count; ++i)
            map.AppendColor(0x010203);
        ByteSink sink;
        map.SaveToStream(sink);
        ASSERT_EQ(sink.size(), 3u * static_cast<std::size_t>(written)) << count;
        // Last byte of the last real colour: 0x010203 is written as 3, 2, 1, red first.
        EXPECT_EQ(sink.bytes()[3 * static_cast<std::size_t>(count) - 1], 0x01);
        for (std::size_t i = 3 * static_cast<std::size_t>(count); i < sink.size(); ++i)
            EXPECT_EQ(sink.bytes()[i], 0);
        // The padding exists in the file alone; the palette has as many entries as the map.
        EXPECT_EQ(map.MakePalette()->size(), static_cast<std::size_t>(count));
    }
    // Six levels per channel in steps of 51, at index 36 r + 6 g + b. 180 = 36 × 5 is full red,
    // and 86 = 72 + 12 + 2 is level 2 in each channel, 102.
    const PalettePtr cube = cube_palette();
    ASSERT_EQ(cube->size(), 216u);
    EXPECT_EQ((*cube)[5], (GifColour{0, 0, 255}));
    EXPECT_EQ((*cube)[180], (GifColour{255, 0, 0}));
    EXPECT_EQ((*cube)[86], (GifColour{102, 102, 102}));
}

// ---- LZW decoder -----------------------------------------------------------

struct Decoded {
    Bytes pixels;
    Warnings warnings;
    // Where the stream stands afterwards; the next block of a file is read from here.
    std::size_t position = 0;
};

// Decodes the data, and checks that checking it without keeping the pixels
// warns alike and leaves the stream at the same place.
Decoded decode(const Bytes& data, int width, int height, bool interlaced = false, std::uint8_t fill = 0xEE)
{
    // Each pass gets a stream and a warning list of its own, as reading moves the stream on.
    Decoded checked;
    GifReadStream check_stream(data);
    TLZWDecoder(check_stream, [&](GifFailure warning) { checked.warnings.push_back(warning); }).Check(width, height);
    checked.position = check_stream.position();

    Decoded d;
    // Set to fill beforehand because the decoder leaves pixels alone that the data does not reach.
    // 0xEE lies above every index in the tests with few colours, so an untouched pixel stands out.
    d.pixels.assign(static_cast<std::size_t>(width * height), fill);
    GifReadStream stream(data);
    TLZWDecoder decoder(stream, [&](GifFailure warning) { d.warnings.push_back(warning); });
    decoder.Decode(d.pixels, width, height, interlaced);
    d.position = stream.position();
    // If Check warned differently, a load that keeps no pixels would judge a file differently from
    // one that does.
    EXPECT_EQ(checked.warnings, d.warnings);
    EXPECT_EQ(checked.position, d.position);
    return d;
}

// Puts the minimum code size in front, the byte with which GIF image data begins and from which
// the decoder starts.
Bytes with_m(int m, const Bytes& rest)
{
    Bytes out(rest.size() + 1);
    out[0] = static_cast<std::uint8_t>(m);
    std::copy(rest.begin(), rest.end(), out.begin() + 1);
    return out;
}

TEST(LzwDecoder, FourByFourFrame)
{
    const Bytes pixels{0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    Bytes data = with_m(2, test::sub_blocks(test::reference_lzw(pixels, 2)));
    // A byte of the next block, which must be left unread.
    data.push_back(0x3B);
    const Decoded d = decode(data, 4, 4);
    EXPECT_EQ(d.pixels, pixels);
    EXPECT_TRUE(d.warnings.empty());
    EXPECT_EQ(d.position, data.size() - 1);  // after the terminator
}

TEST(LzwDecoder, TruncatedDataKeepsTheFillValue)
{
    const Bytes pixels{0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    const Bytes lzw = test::reference_lzw(pixels, 2);
    // One sub-block announced whole, but the file ends after its first half.
    Bytes data{2, static_cast<std::uint8_t>(lzw.size())};
    // Three bytes hold 24 bits: clear, 0, 1 and 2 at three bits each, then 3, 3 and 2 at four. Six
    // pixels could come out, of which the first four are checked.
    data.insert(data.end(), lzw.begin(), lzw.begin() + 3);
    const Decoded d = decode(data, 4, 4);
    ASSERT_FALSE(d.warnings.empty());
    EXPECT_EQ(d.warnings.front(), GifFailure::premature_end);
    // Other warnings may follow once the bits run short, but the early end is reported a single
    // time, not for each further code.
    EXPECT_EQ(std::count(d.warnings.begin(), d.warnings.end(), GifFailure::premature_end), 1);
    // What the three bytes hold is decoded; the rest keeps the fill value.
    EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + 4), Bytes(pixels.begin(), pixels.begin() + 4));
    EXPECT_EQ(d.pixels.back(), 0xEE);
}

TEST(LzwDecoder, CodeWidthGrowsAfterTheEntryThatFillsIt)
{
    // m = 2: codes 4 clear, 5 end; first entry 6. The code after the one that
    // creates entry 7 is the first of 4 bits.
    BitPacker p;
    p.put(4, 3);
    p.put(1, 3);  // first
    p.put(2, 3);  // adds 6 = "1 2"
    p.put(3, 3);  // adds 7 = "2 3": the width grows to 4 now
    p.put(6, 4);  // adds 8 = "3 1"
    p.put(5, 4);  // end
    // Pixels 1, 2 and 3 come from single codes and the last two from entry 6. With a width that
    // grew one code later, 6 would be read from the wrong bits.
    const Decoded d = decode(with_m(2, test::sub_blocks(p.bytes())), 5, 1);
    EXPECT_EQ(d.pixels, (Bytes{1, 2, 3, 1, 2}));
    EXPECT_TRUE(d.warnings.empty());

    // m = 8 to the 12-bit limit, through our reference encoder: many distinct pairs.
    Bytes big(20000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>((i * i * 31 + i / 3) & 0xFF);
    const Decoded wide = decode(with_m(8, test::sub_blocks(test::reference_lzw(big, 8))), 200, 100);
    EXPECT_EQ(wide.pixels, big);
    EXPECT_TRUE(wide.warnings.empty());
}

TEST(LzwDecoder, InterlacedRowOrders)
{
    // The passes take rows 0, 8, ..., then 4, 12, ..., then 2, 6, ..., then the odd ones. Height 3
    // has no row 4, so its second pass is empty and 2 comes directly after 0.
    for (const auto& [height, order] : std::vector<std::pair<int, std::vector<int>>>{
             {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}}, {1, {0}}, {3, {0, 2, 1}}}) {
        Bytes stream_pixels;
        // One pixel per row, holding its place in the stream.
        for (int row = 0; row < height; ++row)
            stream_pixels.push_back(static_cast<std::uint8_t>(row));
        const Decoded d = decode(with_m(4, test::sub_blocks(test::reference_lzw(stream_pixels, 4))), 1, height, true);
        // order[i] is the picture row that the i-th row of the stream belongs to, so the value i
        // must be found there.
        for (int i = 0; i < height; ++i)
            EXPECT_EQ(d.pixels[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])], i) << height;
    }
}

TEST(LzwDecoder, DoubleClearExtraSubBlocksAndOneByteSubBlocks)
{
    BitPacker p;
    p.put(4, 3);
    p.put(4, 3);  // a second clear is the same as one
    p.put(3, 3);
    p.put(3, 3);
    p.put(5, 3);
    // Written without a terminator so that further sub-blocks can follow.
    Bytes data = with_m(2, test::sub_blocks(p.bytes(), 255, false));
    for (int b : {3, 9, 9, 9, 1, 7, 0, 0x3B})  // more sub-blocks after the end code
        data.push_back(static_cast<std::uint8_t>(b));
    // The end code stops the decoding but not the reading: both spare sub-blocks are stepped over
    // up to the terminator, and the trailer is next.
    const Decoded d = decode(data, 2, 1);
    EXPECT_EQ(d.pixels, (Bytes{3, 3}));
    EXPECT_EQ(d.position, data.size() - 1);

    // Sub-blocks of one byte each: codes run across them.
    const Bytes pixels = ramp(300, 16);
    // Codes here are five bits and wider, so many begin in one sub-block and end in the next.
    const Decoded small = decode(with_m(4, test::sub_blocks(test::reference_lzw(pixels, 4), 1)), 30, 10);
    EXPECT_EQ(small.pixels, pixels);
}

TEST(LzwDecoder, DataOfOnlyTheTerminator)
{
    // Three pixels wanted and no data bits at all. Zero bits read as code 0, which gives the first
    // pixel, and the decoding stops there instead of filling the row with zeros.
    const Decoded d = decode({2, 0, 0x3B}, 3, 1);
    // The code after the terminator reads zero bits.
    EXPECT_EQ(d.pixels, (Bytes{0, 0xEE, 0xEE}));
    EXPECT_EQ(d.warnings, (Warnings{GifFailure::bit_buffer_underrun, GifFailure::bit_buffer_underrun}));
    // Just after the terminator, which is not read twice although the decoder asked for more bits.
    EXPECT_EQ(d.position, 2u);
}

TEST(LzwDecoder, DamagedCodeSizesAndTablesStayInside)
{
    // Minimum code size 12 and more: nothing decoded, the data stepped over.
    for (int m : {12, 13, 255}) {
        // One sub-block of two bytes, then the terminator at index 4; position 5 shows that the
        // data was skipped block by block.
        const Bytes data{static_cast<std::uint8_t>(m), 2, 0xFF, 0xFF, 0, 0x3B};
        const Decoded d = decode(data, 2, 2);
        EXPECT_EQ(d.pixels, Bytes(4, 0xEE));
        EXPECT_EQ(d.position, 5u);
    }
    // The end of the stream before the code size.
    EXPECT_EQ(decode({}, 2, 1).pixels, Bytes(2, 0xEE));

    // A code beyond the next free entry right after a clear, pointing at
    // itself through the entries made from it: refused or decoded, but never
    // outside the tables (the sanitizer build watches).
    BitPacker p;
    p.put(4, 3);
    p.put(7, 3);  // first = old = 7, an empty entry
    for (int i = 0; i < 40; ++i)
        p.put(7, i < 1 ? 3 : 4);
    // An empty code means that nothing was thrown. The failure can come from Check already, since
    // decode runs that first; any cause other than circular_entry fails the test.
    const std::error_code failure = test::failure_of([&] { decode(with_m(2, test::sub_blocks(p.bytes())), 64, 64); });
    EXPECT_TRUE(!failure || failure == cause(GifFailure::circular_entry)) << failure.message();
}

// ---- reader ----------------------------------------------------------------

const Bytes four_pixels{0, 1, 2, 3};

// A 2 × 2 screen with a global table of four colours; the caller adds what is to be tested and the
// trailer.
GifBuilder one_frame_start(const std::string& signature = "GIF89a")
{
    return GifBuilder().header(2, 2, 0x81, 0, 0, signature).colours(4);
}

TEST(GifReader, SignatureForms)
{
    // Neither the case of the first three letters nor the version after them matters to the
    // reader.
    for (const std::string signature : {"gif89a", "GIFxyz", "GiF87a"}) {
        Loaded l = load(one_frame_start(signature).descriptor(0, 0, 2, 2).image_data(four_pixels).trailer().bytes());
        ASSERT_EQ(l.image->frame_count(), 1u) << signature;
        EXPECT_EQ(pixels_of(l.image->frame(0)), four_pixels);
    }
    // Bytes in front of the signature are skipped, so the reader has to look for it and not just
    // test the start of the file.
    Bytes prefixed{'J', 'U', 'N', 'K'};
    const Bytes file = one_frame_start().descriptor(0, 0, 2, 2).image_data(four_pixels).trailer().bytes();
    prefixed.insert(prefixed.end(), file.begin(), file.end());
    EXPECT_EQ(load(prefixed).image->frame_count(), 1u);

    Bytes bad = file;
    bad[2] = 'X';
    EXPECT_EQ(load_error(bad), cause(GifFailure::invalid_signature));
    TGIFImage image;
    GifReadStream stream(bad);
    EXPECT_EQ(test::failure_of([&] { image.LoadFromStream(stream); }), cause(GifFailure::invalid_signature));
    // The search for a signature moves through the stream, yet a failed load puts it back where
    // the caller had it.
    EXPECT_EQ(stream.position(), 0u);
}

TEST(GifReader, ToleratedDamage)
{
    // Ends right after the pixels' terminator, without a trailer, so that each case decides what
    // follows.
    const Bytes frame = one_frame_start().descriptor(0, 0, 2, 2).image_data(four_pixels).bytes();
    struct Case {
        const char* name;
        Bytes tail;
        // An extension belongs to the frame after it. A comment with no frame to follow gets an
        // empty one of its own, hence the count of 2.
        std::size_t frames;
        Warnings warnings;
    };
    const std::vector<Case> cases{
        {"missing trailer", {}, 1, {}},
        {"zero bytes before the trailer", {0, 0, 0x3B}, 1, {}},
        {"trailer replaced by 0x55", {0x55}, 1, {GifFailure::unknown_block_type, GifFailure::invalid_trailer}},
        {"comment after the last image", {0x21, 0xFE, 3, 'a', 'b', 'c', 0, 0x3B}, 2, {}},
    };
    for (const Case& c : cases) {
        Bytes file = frame;
        file.insert(file.end(), c.tail.begin(), c.tail.end());
        Loaded l = load(file);
        EXPECT_EQ(l.image->frame_count(), c.frames) << c.name;
        EXPECT_EQ(l.warnings, c.warnings) << c.name;
        // Damage behind a frame must not touch the pixels already decoded.
        EXPECT_EQ(pixels_of(l.image->frame(0)), four_pixels) << c.name;
    }
    Bytes with_comment = frame;
    for (int b : {0x21, 0xFE, 3, int{'a'}, int{'b'}, int{'c'}, 0, 0x3B})
        with_comment.push_back(static_cast<std::uint8_t>(b));
    Loaded l = load(with_comment);
    TGIFSubImage& last = l.image->frame(1);
    EXPECT_TRUE(last.Empty());
    ASSERT_EQ(last.extensions().size(), 1u);
    EXPECT_EQ(dynamic_cast<TGIFCommentExtension&>(*last.extensions()[0]).comment(), std::vector<std::string>{"abc"});

    // Unlike a stray byte in place of the trailer, an unknown extension label ends the load.
    EXPECT_EQ(load_error(one_frame_start().raw({0x21, 0x02, 0}).bytes()), cause(GifFailure::unknown_extension));
    // A failed load leaves the stream where it was and keeps the complete frames.
    TGIFImage image;
    Bytes failing = frame;
    for (int b : {0x21, 0x02, 0})
        failing.push_back(static_cast<std::uint8_t>(b));
    GifReadStream stream(failing);
    EXPECT_EQ(test::failure_of([&] { image.LoadFromStream(stream); }), cause(GifFailure::unknown_extension));
    EXPECT_EQ(stream.position(), 0u);
    EXPECT_EQ(image.frame_count(), 1u);
}

TEST(GifReader, ZeroWidthFrameTakesTheScreenSize)
{
    const Bytes pixels = ramp(6, 4);
    // Width 0 and height 5 on a 3 × 2 screen: both sides are replaced, not the empty one alone,
    // which makes 3 × 2 = 6 pixels.
    Loaded l = load(GifBuilder().header(3, 2, 0x81).colours(4).descriptor(0, 0, 0, 5).image_data(pixels).trailer().bytes());
    ASSERT_EQ(l.image->frame_count(), 1u);
    EXPECT_EQ(l.image->frame(0).width(), 3);
    EXPECT_EQ(l.image->frame(0).height(), 2);
    EXPECT_EQ(pixels_of(l.image->frame(0)), pixels);
    EXPECT_EQ(l.warnings, Warnings{GifFailure::exceeds_screen});
}

TEST(GifReader, GraphicControlAndTransparency)
{
    // Transparent index 2 fills what the data does not reach.
    Loaded l = load(one_frame_start().graphic_control(1, 2).descriptor(0, 0, 2, 2).raw({2}).raw(test::sub_blocks(test::reference_lzw({1}, 2))).trailer().bytes());
    TGIFSubImage& frame = l.image->frame(0);
    EXPECT_TRUE(frame.transparent());
    ASSERT_NE(frame.graphic_control(), nullptr);
    EXPECT_EQ(frame.graphic_control()->transparent_index(), 2);
    // The data holds one pixel and the end code, so three pixels are left to the fill.
    EXPECT_EQ(pixels_of(frame), (Bytes{1, 2, 2, 2}));

    // A graphic control cut short by the end of the file.
    Loaded cut = load(one_frame_start().raw({0x21, 0xF9, 4, 1, 0}).bytes());
    // Four bytes are announced and two are there. The transparent flag is among them, yet the
    // incomplete control does not take effect; the frame made for it remains.
    ASSERT_EQ(cut.image->frame_count(), 1u);
    EXPECT_FALSE(cut.image->frame(0).transparent());
    EXPECT_EQ(cut.warnings, Warnings{GifFailure::premature_end});
}

TEST(GifReader, ApplicationExtensions)
{
    // The identifier must have 11 characters to match the size byte. The payload brings its own
    // sub-block sizes and terminator.
    auto app = [](const std::string& id, const Bytes& payload) {
        return one_frame_start().raw({0x21, 0xFF, 11}).text(id).raw(payload).descriptor(0, 0, 2, 2).image_data(four_pixels).trailer().bytes();
    };
    // Sub-block of 3 bytes: ID 1, then the count 5 with its low byte first, then the terminator.
    Loaded anim = load(app("ANIMEXTS1.0", {3, 1, 5, 0, 0}));
    auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(anim.image->frame(0).extensions()[0].get());
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->loops(), 5);
    EXPECT_EQ(std::string(loop->identifier().begin(), loop->identifier().end()), "ANIMEXTS1.0");

    // An identifier without a class of its own keeps its sub-blocks apart, with their borders, so
    // that they can be told from one joined block.
    Loaded other = load(app("XMP DataXMP", {2, 7, 8, 1, 9, 0}));
    auto* unknown = dynamic_cast<TGIFUnknownAppExtension*>(other.image->frame(0).extensions()[0].get());
    ASSERT_NE(unknown, nullptr);
    ASSERT_EQ(unknown->blocks().size(), 2u);
    EXPECT_EQ(unknown->blocks()[0].data, (Bytes{7, 8}));
    EXPECT_EQ(unknown->blocks()[1].data, (Bytes{9}));

    // Two bytes after the size leave just one for the 16-bit count; the load fails instead of
    // guessing the other.
    EXPECT_EQ(load_error(app("NETSCAPE2.0", {2, 1, 0, 0})), cause(GifFailure::invalid_data));
    EXPECT_EQ(load_error(one_frame_start().raw({0x21, 0xFF, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}).bytes()),
              cause(GifFailure::app_block_size));
    // The size or ID byte of a looping sub-block missing at the end of the file.
    EXPECT_EQ(load_error(one_frame_start().raw({0x21, 0xFF, 11}).text("NETSCAPE2.0").raw({3}).bytes()),
              cause(GifFailure::premature_end));
}

TEST(GifReader, TextSubBlocksBecomeLines)
{
    GifBuilder b = one_frame_start();
    // Twelve bytes of plain text settings: position and size of the grid, a cell of 8 × 8, and the
    // two colour indices.
    b.raw({0x21, 0x01, 12, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 1, 0});
    // 255 is the largest size a sub-block can have. It stays a line of its own and is not joined
    // with the one after it.
    for (int size : {5, 255, 3}) {
        b.raw({size});
        b.raw(Bytes(static_cast<std::size_t>(size), 'x'));
    }
    b.raw({0}).descriptor(0, 0, 2, 2).image_data(four_pixels).trailer();
    Loaded l = load(b.bytes());
    auto& text = dynamic_cast<TGIFTextExtension&>(*l.image->frame(0).extensions()[0]);
    ASSERT_EQ(text.text().size(), 3u);
    EXPECT_EQ(text.text()[0].size(), 5u);
    EXPECT_EQ(text.text()[1].size(), 255u);
    EXPECT_EQ(text.text()[2].size(), 3u);
}

TEST(GifReader, LoadExtents)
{
    const Bytes second = ramp(6, 4);
    // The first frame differs from the screen in place and size and has its own colour table, so
    // that the layout checks below cannot pass by reading the screen's values.
    GifBuilder start = GifBuilder().header(5, 4, 0x81).colours(4).raw({0x21, 0xFE, 1, 'c', 0}).descriptor(1, 1, 2, 2, 0x81).colours(4);
    const Bytes file = GifBuilder(start).image_data(four_pixels).descriptor(0, 0, 3, 2).image_data(second).trailer().bytes();

    Loaded every = load(file);
    ASSERT_EQ(every.image->frame_count(), 2u);
    EXPECT_EQ(pixels_of(every.image->frame(1)), second);

    // Everything read, only the first frame kept, with its pixels.
    Loaded first = load(file, GifLoad::first_frame);
    ASSERT_EQ(first.image->frame_count(), 1u);
    EXPECT_EQ(pixels_of(first.image->frame(0)), four_pixels);

    // Everything read, only the first frame kept, and that without pixels.
    for (const GifLoad extent : {GifLoad::checked, GifLoad::first_layout}) {
        // Both extents give the caller the same view: place, colours and extensions of the first
        // frame, with no pixels.
        Loaded part = load(file, extent);
        ASSERT_EQ(part.image->frame_count(), 1u);
        TGIFSubImage& first = part.image->frame(0);
        EXPECT_EQ(first.left(), 1);
        EXPECT_EQ(first.width(), 2);
        EXPECT_EQ(first.color_map().count(), 4);
        EXPECT_EQ(first.extensions().size(), 1u);
        EXPECT_TRUE(first.pixels().empty());
        // The screen's size, not the 2 × 2 of the frame.
        EXPECT_EQ(part.image->ImageRasterSize(), (RasterSize{5, 4}));
    }

    // Damage after the first frame's descriptor fails the load that reads it:
    // entries 6 and 7 made each other's prefix, then 7 asked for.
    BitPacker loop;
    // Clear, then 7 as first code. Code 6 creates entry 6 with prefix 7, and code 7 creates entry
    // 7 with prefix 6. The width is now 4, and following 7 back to its start would go round for
    // ever.
    for (const auto& [code, width] : {std::pair{4, 3}, {7, 3}, {6, 3}, {7, 3}, {7, 4}})
        loop.put(code, width);
    const Bytes damaged = GifBuilder(start).image_data(four_pixels).descriptor(0, 0, 40, 40).raw({2}).raw(test::sub_blocks(loop.bytes())).trailer().bytes();
    EXPECT_EQ(test::failure_of([&] { TGIFImage().LoadFromBytes(damaged); }), cause(GifFailure::circular_entry));
    // Both keep just the first frame but still decode the second to check it, so both fail.
    for (const GifLoad extent : {GifLoad::first_frame, GifLoad::checked})
        EXPECT_EQ(test::failure_of([&] { TGIFImage().LoadFromBytes(damaged, extent); }), cause(GifFailure::circular_entry));
    // The layout is complete before the damaged data is reached, so this extent loads the file. It
    // must not be taken as proof that the rest can be read.
    EXPECT_EQ(load(damaged, GifLoad::first_layout).image->frame_count(), 1u);
}

TEST(GifReader, FrameWithAlmostNoDataKeepsItsFill)
{
    // Data of only the code size and the terminator: the first code reads
    // zero bits, the rest of the frame keeps its fill, whatever its size.
    for (const int side : {90, 100, 1000}) {
        // With packed 0 the index 3 is not in force and the fill is 0; with the transparent flag
        // set, the fill is that index.
        for (const auto& [packed, fill] : {std::pair{0, 0}, {1, 3}}) {
            Loaded l = load(GifBuilder().header(side, side, 0x81).colours(4).graphic_control(packed, 3).descriptor(0, 0, side, side).raw({2, 0}).trailer().bytes());
            ASSERT_EQ(l.image->frame_count(), 1u);
            const Bytes pixels = pixels_of(l.image->frame(0));
            ASSERT_EQ(pixels.size(), static_cast<std::size_t>(side * side));
            // Comes from the zero bits and not from the fill, which shows where the fill is 3.
            EXPECT_EQ(pixels[0], 0) << side;
            EXPECT_EQ(std::count(pixels.begin() + 1, pixels.end(), fill), side * side - 1) << side;
        }
    }
    // Beyond its screen a frame must be one its data could fill.
    const auto beyond = [](int side, const Bytes& data) {
        return GifBuilder().header(10, 10, 0x81).colours(4).descriptor(0, 0, side, side).raw(data).trailer().bytes();
    };
    // The same two bytes of data are refused for 200 × 200 pixels and accepted for 90 × 90, though
    // both frames exceed the 10 × 10 screen.
    EXPECT_EQ(load_error(beyond(200, {2, 0})), cause(GifFailure::premature_end));
    EXPECT_EQ(load(beyond(90, {2, 0})).image->frame(0).pixels().size(), 8100u);
    Bytes filled{2};
    // 200 × 200 = 40000 pixels with real data: the size that was refused above loads once the data
    // can account for it.
    const Bytes lzw = test::sub_blocks(test::reference_lzw(ramp(40000, 4), 2));
    filled.insert(filled.end(), lzw.begin(), lzw.end());
    EXPECT_EQ(pixels_of(load(beyond(200, filled)).image->frame(0)), ramp(40000, 4));
}

// Every file of the public suite loads without a warning; their pixels are
// compared with an outside decoder in the end-to-end check.
TEST(GifReader, PublicSuiteLoads)
{
    const std::filesystem::path suite = std::filesystem::path(FV_FIXTURES_DIR) / "gif" / "suite";
    // Counted because a loop over an empty folder would pass without having read anything.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(suite)) {
        if (entry.path().extension() != ".gif")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // istreambuf_iterator hands over raw bytes; istream_iterator would skip those that look
        // like white space.
        const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        Loaded l = load(bytes);
        EXPECT_GE(l.image->frame_count(), 1u) << entry.path();
        EXPECT_TRUE(l.warnings.empty()) << entry.path() << ": " << (l.warnings.empty() ? "" : gif_failure_text(l.warnings[0]));
        EXPECT_FALSE(l.image->frame(0).Empty()) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 13);
}

}  // namespace
}  // namespace fv
