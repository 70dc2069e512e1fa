// The boxes read before libheif: references between pictures, and the
// sizes of what decoding makes, the coded streams' own among them.
#include "heif/heif_codec.h"
#include "heif/heif_errors.h"
#include "heif/heif_items.h"
#include "heif/heif_items_maker.h"
#include "heif/heif_maker.h"
#include "support/decode.h"

#include <gtest/gtest.h>

#include <map>

namespace fv {
namespace {

using test::HeifItem;
using test::ispe_box;

// Built on the first call and then shared by the tests. The AV1 files below are opened through it
// too, although it is made for HEVC.
const HeifCodec& heic() { static const HeifCodec codec(HeifCompression::hevc); return codec; }

// An empty code means that the file decoded, and the tests compare against std::error_code() for
// that.
std::error_code cause_of(const std::vector<std::uint8_t>& file) { return test::decode_failure(heic(), file); }

// Pictures that libheif coded, each once for all tests.
const std::vector<std::uint8_t>& coded(int side, heif_compression_format format = heif_compression_HEVC)
{
    // A std::map keeps its elements in place as it grows, so references handed out earlier stay
    // valid when another size is coded.
    static std::map<std::pair<int, int>, std::vector<std::uint8_t>> files;
    std::vector<std::uint8_t>& file = files[{side, format}];
    // Looking up a new key leaves an empty vector behind, and that marks a picture not coded yet.
    if (file.empty())
        file = test::make_heif({.width = side, .height = side, .format = format});
    return file;
}

// The two sides are separate so that a header can lie: picture(1, 256, 64) is a stream of 256 x
// 256 under a header of 64 x 64.
HeifItem picture(std::uint32_t id, int coded_side, std::uint64_t header_side,
                 heif_compression_format format = heif_compression_HEVC)
{
    return test::coded_item(coded(coded_side, format), id, header_side, header_side);
}

// An item made from other items, with a header of 64 x 64 whatever its parts are. An identity gets
// no data of its own; a test that needs another grid replaces the data and, where it matters, the
// properties.
HeifItem derived(std::uint32_t id, std::string type, std::vector<std::uint32_t> parts)
{
    HeifItem item{.id = id, .type = std::move(type), .properties = {ispe_box(64, 64)}, .parts = std::move(parts)};
    // The type has been moved out of the parameter by now, so only item.type may be read.
    if (item.type == "grid")
        item.data = test::grid_data(1, 1, 64, 64);
    // Two bytes of version and flags, eight of fill colour, then two each for width and height.
    // Positions of parts would come next, so these 14 bytes suit only an overlay without any.
    if (item.type == "iovl")
        item.data = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64};  // no fill, a canvas of 64 x 64
    return item;
}

TEST(HeifItems, DerivedPicturesWithBrokenReferencesAreRefusedBeforeLibheifSeesThem)
{
    // A sound picture that the cases share, so that the references alone decide the outcome.
    const HeifItem tile = picture(1, 64, 64);
    const struct {
        const char* what;
        std::vector<HeifItem> items;
        std::uint32_t primary;
        HeifFailure failure;  // 0: reads
    } cases[] = {
        // libheif aborts the process on this one.
        {"an identity of a picture that is not there", {tile, derived(2, "iden", {9})}, 2, HeifFailure::damaged},
        {"an identity of an item that is no picture",
         {tile, derived(2, "iden", {3}), HeifItem{.id = 3, .type = "hvc0", .data = tile.data}}, 2,
         HeifFailure::damaged},
        {"an identity of nothing", {tile, derived(2, "iden", {}), derived(3, "iden", {1})}, 2, HeifFailure::damaged},
        {"an overlay of nothing", {tile, derived(2, "iovl", {}), derived(3, "iden", {1})}, 2, HeifFailure::damaged},
        {"a grid of itself", {tile, derived(2, "grid", {2})}, 2, HeifFailure::damaged},
        {"a grid of a missing tile", {tile, derived(2, "grid", {7})}, 2, HeifFailure::damaged},
        {"identities of each other", {tile, derived(2, "iden", {3}), derived(3, "iden", {2})}, 2,
         HeifFailure::damaged},
        {"a loop below the primary", {tile, derived(2, "iden", {3}), derived(3, "grid", {4}), derived(4, "iden", {3})},
         2, HeifFailure::damaged},
        {"a broken identity beside the primary", {tile, derived(3, "iden", {9})}, 1, HeifFailure::damaged},
        {"an identity of a picture", {tile, derived(2, "iden", {1})}, 2, HeifFailure{}},
        {"a grid of an identity", {tile, derived(2, "iden", {1}), derived(3, "grid", {2})}, 3, HeifFailure{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> file = test::heif_file(c.items, c.primary);
        // The zero value stands for no failure. These cases must decode to the end, which shows
        // that derived items are not refused wholesale.
        if (c.failure == HeifFailure{}) {
            EXPECT_EQ(cause_of(file), std::error_code());
            continue;
        }
        // Only open is called and no pixels are asked for, so a failure here comes before
        // decoding. ADD_FAILURE records and carries on, so one file that opens does not hide the
        // cases after it.
        try {
            heic().open(file, {});
            ADD_FAILURE() << "opened";
        } catch (const Error& error) {
            EXPECT_EQ(error.cause(), make_error_code(c.failure)) << error.what();
        }
    }
}

TEST(HeifItems, AFileOfTwoMetaBoxesIsRefusedBeforeLibheifSeesIt)
{
    // Two files one after the other: libheif took items from both and
    // aborted the process (a fuzz find, replayed from tests/fixtures/heif).
    std::vector<std::uint8_t> file = test::heif_file({picture(1, 64, 64)}, 1);
    // One copy has to read first; otherwise the refusal below could come from the file itself and
    // not from its doubling.
    EXPECT_EQ(cause_of(file), std::error_code());
    // A separate copy, because a vector may not be given a range of its own elements to insert.
    const std::vector<std::uint8_t> second = file;
    file.insert(file.end(), second.begin(), second.end());
    EXPECT_EQ(cause_of(file), make_error_code(HeifFailure::damaged));
}

// An hvcC box's parameter sets, each with its own NAL header.
std::vector<std::vector<std::uint8_t>> parameter_sets(const std::vector<std::uint8_t>& hvcc)
{
    std::vector<std::vector<std::uint8_t>> sets;
    // Skips the box's size and type (8 bytes) and the fixed part of the configuration (23 bytes),
    // whose last byte counts the arrays. The box must be well formed, as positions are not
    // compared with its end.
    std::size_t pos = 8 + 23;
    for (int array = 0; array < hvcc[8 + 22]; ++array) {
        // Each array starts with a type byte and a big-endian count of its units; every unit then
        // has a two-byte length in front.
        const int units = hvcc[pos + 1] << 8 | hvcc[pos + 2];
        pos += 3;
        for (int unit = 0; unit < units; ++unit) {
            const std::size_t length = static_cast<std::size_t>(hvcc[pos] << 8 | hvcc[pos + 1]);
            sets.emplace_back(hvcc.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                              hvcc.begin() + static_cast<std::ptrdiff_t>(pos + 2 + length));
            pos += 2 + length;
        }
    }
    return sets;
}

// An hvcC box like this one with these parameter sets, one array each.
std::vector<std::uint8_t> with_parameter_sets(const std::vector<std::uint8_t>& hvcc,
                                              const std::vector<std::vector<std::uint8_t>>& sets)
{
    using namespace test::grid_detail;
    // Takes the fixed part without its last byte, the array count, which is written anew. With no
    // sets the count is 0 and the box ends there.
    Bytes payload(hvcc.begin() + 8, hvcc.begin() + 8 + 22);
    put(payload, sets.size(), 1);
    for (const auto& set : sets) {
        // The NAL type sits in bits 1 to 6 of a unit's first byte: 0x42 gives 33, and with the top
        // bit for a complete array the byte is 0xA1. A set must therefore not be empty.
        put(payload, 0x80u | ((set[0] >> 1) & 0x3Fu), 1);
        put(payload, 1, 2);
        put(payload, set.size(), 2);
        put(payload, set);
    }
    return box("hvcC", payload);
}

// The picture with its parameter sets moved from its configuration into its data.
HeifItem parameter_sets_in_data(HeifItem item)
{
    // Expects the hvcC box as the first property. The sets go in front of the picture's own units,
    // because a decoder needs them before the slices that refer to them.
    std::vector<std::uint8_t> data;
    for (const auto& set : parameter_sets(item.properties[0])) {
        // The configuration keeps its byte for the size of these lengths, so that byte must
        // already say four.
        test::grid_detail::put(data, set.size(), 4);
        test::grid_detail::put(data, set);
    }
    data.insert(data.end(), item.data.begin(), item.data.end());
    item.data = std::move(data);
    item.properties[0] = with_parameter_sets(item.properties[0], {});
    return item;
}

TEST(HeifItems, AStreamLargerThanItsHeaderIsRefusedBeforeDecoding)
{
    HeifItem sps_cut = picture(1, 256, 256);
    auto sets = parameter_sets(sps_cut.properties[0]);
    // Type 33 is the sequence parameter set. Eight bytes leave six after the NAL header, which end
    // inside the profile fields, well before width and height.
    for (auto& set : sets)
        if (((set[0] >> 1) & 0x3F) == 33)
            set.resize(8);
    sps_cut.properties[0] = with_parameter_sets(sps_cut.properties[0], sets);
    HeifItem no_sps = picture(1, 256, 256);
    // Every parameter set goes, not just the sequence one.
    no_sps.properties[0] = with_parameter_sets(no_sps.properties[0], {});

    std::vector<HeifItem> lying_tiles;
    // By their headers four tiles of 64 fill a canvas of 128 x 128 exactly, so the grid itself is
    // consistent and only the streams of 256 are at odds with it.
    for (std::uint32_t id = 1; id <= 4; ++id)
        lying_tiles.push_back(picture(id, 256, 64));
    // derived() describes a grid of one tile, so both the layout and the header are replaced.
    HeifItem grid = derived(5, "grid", {1, 2, 3, 4});
    grid.data = test::grid_data(2, 2, 128, 128);
    grid.properties = {ispe_box(128, 128)};
    lying_tiles.push_back(grid);

    // A stream 64 beyond its header (256 under 192) is refused, while 63 beyond (64 under 1, in
    // the last test) passes as padding.
    const struct {
        const char* what;
        std::vector<HeifItem> items;
        std::uint32_t primary;
        std::string_view brand;
        HeifFailure failure;  // 0: reads
    } cases[] = {
        {"HEVC coded at 256 under a header of 64", {picture(1, 256, 64)}, 1, "heic", HeifFailure::too_large},
        {"HEVC coded at 256 under a header of 192", {picture(1, 256, 192)}, 1, "heic", HeifFailure::too_large},
        {"AV1 coded at 256 under a header of 64", {picture(1, 256, 64, heif_compression_AV1)}, 1, "avif",
         HeifFailure::too_large},
        {"a grid of such tiles", lying_tiles, 5, "heic", HeifFailure::too_large},
        {"parameter sets in the data", {parameter_sets_in_data(picture(1, 256, 64))}, 1, "heic",
         HeifFailure::too_large},
        {"a sequence parameter set cut short", {sps_cut}, 1, "heic", HeifFailure::damaged},
        {"no sequence parameter set", {no_sps}, 1, "heic", HeifFailure::damaged},
        {"HEVC as its header says", {picture(1, 256, 256)}, 1, "heic", HeifFailure{}},
        {"AV1 as its header says", {picture(1, 256, 256, heif_compression_AV1)}, 1, "avif", HeifFailure{}},
        {"parameter sets in the data as the header says", {parameter_sets_in_data(picture(1, 256, 256))}, 1, "heic",
         HeifFailure{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> file = test::heif_file(c.items, c.primary, c.brand);
        if (c.failure == HeifFailure{}) {
            EXPECT_EQ(cause_of(file), std::error_code());
            continue;
        }
        // Refused once opened, before anything is decoded.
        try {
            heic().open(file, {});
            ADD_FAILURE() << "opened";
        } catch (const Error& error) {
            EXPECT_EQ(error.cause(), make_error_code(c.failure)) << error.what();
        }
    }
}

TEST(HeifItems, PicturesOfOddSizesPaddedByTheirEncoderAreRead)
{
    // Encoders code whole blocks, so these streams are larger than their headers say. The size
    // check must let that padding through, and the raster must come out at the header's size.
    for (const heif_compression_format format : {heif_compression_HEVC, heif_compression_AV1}) {
        for (const auto& [width, height] : {std::pair{37, 21}, std::pair{1, 1}, std::pair{130, 67}}) {
            SCOPED_TRACE(testing::Message() << format << ": " << width << " x " << height);
            const test::Decoded decoded =
                test::decode_bytes(heic(), test::make_heif({.width = width, .height = height, .format = format}));
            EXPECT_EQ(decoded.raster.width(), width);
            EXPECT_EQ(decoded.raster.height(), height);
        }
    }
}

TEST(HeifItems, TilesCountAtTheSizeTheirStreamsAreDecodedAtAndTheirSumSaturates)
{
    // A tile whose header says 1 x 1 is decoded at its stream's 64 x 64.
    std::vector<HeifItem> items{picture(1, 64, 1), derived(2, "grid", std::vector<std::uint32_t>(100, 1))};
    // A canvas of 10 x 10 made of 100 tiles, all of them references to item 1. Each reference
    // counts: 100 * 64 * 64 = 409,600 pixels, where the headers alone would give 100.
    items[1].data = test::grid_data(10, 10, 10, 10);
    const HeifDecodeSizes padded = heif_decode_sizes(test::heif_file(items, 2), 2);
    EXPECT_FALSE(padded.larger_stream);
    EXPECT_EQ(padded.coded_pixels, 100 * 64 * 64);

    // Two tiles of the largest sides a header holds: the sum stays at its ceiling.
    HeifItem huge{.id = 1, .properties = {ispe_box(0xFFFFFFFF, 0xFFFFFFFF)}};
    // One such tile has nearly 2^64 pixels, which no std::int64_t holds. The result must be
    // exactly 2^62, neither wrapped nor negative.
    const std::vector<std::uint8_t> file = test::heif_file({huge, derived(2, "grid", {1, 1})}, 2);
    EXPECT_EQ(heif_decode_sizes(file, 2).coded_pixels, std::int64_t{1} << 62);
}

}  // namespace
}  // namespace fv
