/*
 * Checks reading and rewriting EXIF blocks, and the choice of metadata that a result carries.
 * Blocks from the test helpers go through the functions under test, and read_exif_directory then
 * reads the output back by offsets counted from the start of the block. The damage tests change
 * bytes at fixed positions, so they depend on the exact layout the helpers write. The profile
 * tests edit numbers in a sound ICC profile and look whether it survives.
 */
#include "metadata/exif.h"

#include "metadata/photo_metadata.h"
#include "support/exif_maker.h"
#include "support/icc_profile.h"
#include "support/made_profiles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fv {
namespace {

using test::ExifPicture;
using test::make_exif;
using test::read_exif_directory;

constexpr std::uint16_t orientation_tag = 0x0112;

TEST(Exif, OrientationIsReadFromTheFirstDirectory)
{
    for (int orientation = 1; orientation <= 8; ++orientation) {
        EXPECT_EQ(exif_orientation(make_exif({.orientation = orientation})), orientation);
        EXPECT_EQ(exif_orientation(orientation_only_exif(orientation)), orientation);
    }
    // Values no camera writes, and no block at all, mean as stored.
    EXPECT_EQ(exif_orientation(make_exif({.orientation = 0})), 1);
    EXPECT_EQ(exif_orientation(make_exif({.orientation = 9})), 1);
    EXPECT_EQ(exif_orientation({}), 1);
}

TEST(Exif, OrientationOnlyBlockHoldsNothingElse)
{
    const std::vector<std::uint8_t> block = orientation_only_exif(6);
    // 8 bytes of header, 2 for the entry count, 12 for the entry and 4 for the offset of the next
    // directory make 26.
    EXPECT_EQ(block.size(), 26u);  // header, one entry, no further directory
    const auto first = read_exif_directory(block, test::first_directory_offset(block));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->fields.size(), 1u);
    EXPECT_EQ(first->fields.at(orientation_tag).value, 6u);
    EXPECT_EQ(first->next, 0u);
}

TEST(Exif, RewriteDropsTheThumbnailAndSetsOrientationAndSize)
{
    const std::vector<std::uint8_t> source = make_exif({.orientation = 6});
    const std::vector<std::uint8_t> block = rewritten_exif(source, 1, 800, 1066);
    ASSERT_FALSE(block.empty());
    // The source ends with its thumbnail, so its last nine bytes are the pattern to look for;
    // std::search gives block.end() when they occur nowhere.
    EXPECT_EQ(std::search(block.begin(), block.end(), source.end() - 9, source.end()), block.end());  // no thumbnail

    const auto first = read_exif_directory(block, test::first_directory_offset(block));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->next, 0u);
    EXPECT_EQ(first->fields.at(0x010F).text, "Canon EOS");
    EXPECT_EQ(first->fields.at(orientation_tag).value, 1u);
    // The values of 0x8769, 0x8825 and 0xA005 are offsets from the start of the block. Following
    // them in the new block shows that they still lead to their directories after the rewrite.
    const auto exif = read_exif_directory(block, first->fields.at(0x8769).value);
    ASSERT_TRUE(exif);
    EXPECT_EQ(exif->fields.at(0x9003).text, "2024:05:01 12:00:00");
    EXPECT_EQ(exif->fields.at(0xA002).value, 800u);
    EXPECT_EQ(exif->fields.at(0xA003).value, 1066u);
    const auto interoperability = read_exif_directory(block, exif->fields.at(0xA005).value);
    ASSERT_TRUE(interoperability);
    EXPECT_EQ(interoperability->fields.at(0x0001).text, "R98");
    const auto gps = read_exif_directory(block, first->fields.at(0x8825).value);
    ASSERT_TRUE(gps);
    EXPECT_EQ(gps->fields.at(0x0001).text, "N");

    // Rewriting what was written changes nothing more.
    EXPECT_EQ(rewritten_exif(block, 1, 800, 1066), block);
}

TEST(Exif, RewriteKeepsTheMakerNoteWhereItsOffsetsPoint)
{
    // Right behind the EXIF directory, which grows by the pixel dimensions
    // and must move behind the note; or far behind it, with room before.
    for (const std::uint32_t at : {56u, 400u}) {
        SCOPED_TRACE(at);
        // The pixel dimensions are two entries of 12 bytes, so the EXIF directory needs 24 bytes
        // more. With the note at 56, growing in place would overwrite its start.
        const std::vector<std::uint8_t> source = test::make_exif_with_maker_note(at);
        const std::vector<std::uint8_t> block = rewritten_exif(source, 1, 640, 480);
        ASSERT_GE(block.size(), at + test::maker_note_size);
        // Offsets inside the note count from the header, so a note moved by even one byte would
        // point at other data. The size check has to come first, as std::equal takes its length
        // from the source and would read past a shorter block.
        EXPECT_TRUE(std::equal(source.begin() + at, source.end(), block.begin() + at));

        const auto first = read_exif_directory(block, test::first_directory_offset(block));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->fields.at(orientation_tag).value, 1u);
        const auto exif = read_exif_directory(block, first->fields.at(0x8769).value);
        ASSERT_TRUE(exif);
        EXPECT_EQ(exif->fields.at(0x927C).value, at);
        EXPECT_EQ(exif->fields.at(0x927C).count, test::maker_note_size);
        EXPECT_EQ(exif->fields.at(0xA002).value, 640u);
        EXPECT_EQ(exif->fields.at(0xA003).value, 480u);
        // Read as its camera wrote it, through offsets from the header.
        const auto note = read_exif_directory(block, at);
        ASSERT_TRUE(note);
        EXPECT_EQ(note->fields.at(0x0001).text, "EF-S18-55mm");
        EXPECT_EQ(note->fields.at(0x0002).value, 7u);

        EXPECT_EQ(rewritten_exif(block, 1, 640, 480), block);
    }
}

TEST(Exif, DamagedBlocksAreDroppedAndNeverReadOutOfBounds)
{
    const std::vector<std::uint8_t> source = make_exif({.orientation = 3});
    // Every shortened block, and every byte of the directories changed: the
    // sanitizers see any read beyond the block.
    const std::pair<std::vector<std::uint8_t>, std::size_t> blocks[] = {{source, 224},
                                                                        {test::make_exif_with_maker_note(56), 98}};
    for (const auto& [block, directories_end] : blocks) {
        // The size stops short of the full block, and size 0 tries an empty one. The results are
        // ignored: a cut block may still hold a readable orientation, and what counts is that the
        // calls return.
        for (std::size_t size = 0; size < block.size(); ++size) {
            const std::vector<std::uint8_t> cut(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size));
            exif_orientation(cut);
            rewritten_exif(cut, 1, 10, 10);
        }
        // A fresh copy for each change keeps the rest of the block intact, so one wrong count,
        // type or offset is met at a time. In a high byte, 0x7F and 0xFF give huge values on both
        // sides of the sign bit.
        for (std::size_t at = 0; at < directories_end; ++at) {
            for (const std::uint8_t value : {0x00, 0x01, 0x7F, 0xFF}) {
                std::vector<std::uint8_t> changed = block;
                changed[at] = value;
                exif_orientation(changed);
                rewritten_exif(changed, 1, 10, 10);
            }
        }
    }
    // Directories that point at each other are read once each, not forever.
    std::vector<std::uint8_t> loop = source;
    // Bytes 42 to 45 hold the value of the third entry: 8 bytes of header, 2 of count, two entries
    // of 12, then 8 into the next. The block is little-endian, so 8, 0, 0, 0 reads as 8, where the
    // first directory starts.
    loop[42] = 8;  // the EXIF pointer leads back to IFD0
    loop[43] = loop[44] = loop[45] = 0;
    EXPECT_FALSE(rewritten_exif(loop, 1, 10, 10).empty());

    // A maker note over the header cannot stay where it is: dropped, the rest kept.
    std::vector<std::uint8_t> note_over_header = test::make_exif_with_maker_note(56);
    // This block is big-endian, so the low bytes of the offset come last: 56 becomes 4, inside the
    // 8-byte header.
    note_over_header[51] = 4;  // the maker note's offset
    note_over_header[50] = 0;
    const std::vector<std::uint8_t> without_note = rewritten_exif(note_over_header, 1, 10, 10);
    ASSERT_FALSE(without_note.empty());
    const auto first = read_exif_directory(without_note, test::first_directory_offset(without_note));
    ASSERT_TRUE(first);
    const auto exif = read_exif_directory(without_note, first->fields.at(0x8769).value);
    ASSERT_TRUE(exif);
    EXPECT_EQ(exif->fields.count(0x927C), 0u);
    EXPECT_EQ(exif->fields.at(0xA002).value, 10u);

    std::vector<std::uint8_t> wild_count = source;
    // The second entry starts at 8 + 2 + 12 = 22 and its count 4 bytes later. Four bytes of 0xFF
    // claim 4294967295 values: the orientation falls back to 1, and rewriting gives up the whole
    // block.
    wild_count[26] = wild_count[27] = wild_count[28] = wild_count[29] = 0xFF;  // Orientation count
    EXPECT_EQ(exif_orientation(wild_count), 1);
    EXPECT_TRUE(rewritten_exif(wild_count, 1, 10, 10).empty());
}

TEST(PhotoMetadata, ResultCarriesWhatTheOptionsSay)
{
    PhotoMetadata source;
    source.exif = make_exif({.orientation = 6});
    source.icc_profile = test::wide_gamut_icc();
    source.icc_name = "Adobe RGB";
    source.xmp = "<x:xmpmeta/>";
    source.texts = {{"Comment", "hello", false}};

    // The last argument is the orientation the result still has. Passing the source's 6 means the
    // pixels were not turned, so a tag must say so.
    const PhotoMetadata plain =
        metadata_for_result(source, MetadataPolicy::appearance, 80, 60, exif_orientation(source.exif));
    EXPECT_EQ(plain.exif, orientation_only_exif(6));
    EXPECT_EQ(plain.icc_profile, source.icc_profile);
    EXPECT_TRUE(plain.xmp.empty());
    EXPECT_TRUE(plain.texts.empty());

    // Turned upright, the result needs no tag.
    EXPECT_TRUE(metadata_for_result(source, MetadataPolicy::appearance, 80, 60, 1).exif.empty());

    const PhotoMetadata kept = metadata_for_result(source, MetadataPolicy::all, 80, 60, 1);
    EXPECT_EQ(kept.exif, rewritten_exif(source.exif, 1, 80, 60));
    EXPECT_EQ(kept.xmp, source.xmp);
    EXPECT_EQ(kept.texts, source.texts);

    EXPECT_EQ(metadata_for_result(source, MetadataPolicy::none, 80, 60, exif_orientation(source.exif)), PhotoMetadata{});

    // Every result is RGB: a CMYK or gray profile would misdescribe it.
    PhotoMetadata cmyk = source;
    // Bytes 16 to 19 of an ICC header name the colour space of the data. Copying four characters
    // leaves out the literal's final zero, which would overwrite byte 20.
    std::copy_n("CMYK", 4, cmyk.icc_profile.begin() + 16);
    EXPECT_TRUE(metadata_for_result(cmyk, MetadataPolicy::appearance, 80, 60, exif_orientation(cmyk.exif)).icc_profile.empty());
}

// Reads a big-endian number from a profile; at + 4 must not exceed its size. Without the casts a
// byte of 0x80 or more, promoted to int, would be shifted into the sign bit.
std::uint32_t get32(const std::vector<std::uint8_t>& profile, std::size_t at)
{
    return std::uint32_t{profile[at]} << 24 | std::uint32_t{profile[at + 1]} << 16 |
           std::uint32_t{profile[at + 2]} << 8 | profile[at + 3];
}

// Sets a big-endian number in a profile.
void put32(std::vector<std::uint8_t>& profile, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        profile[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Where in the sound profile the entry of its tag that lies last is.
std::size_t last_tag_entry(const std::vector<std::uint8_t>& profile)
{
    // The tag count is at 128, and entries of 12 bytes follow from 132: signature, offset, size.
    // Starting with the first entry requires at least one tag; among tags that share an offset the
    // first is kept.
    std::size_t last = 132;
    for (std::size_t i = 0; i < get32(profile, 128); ++i) {
        const std::size_t entry = 132 + 12 * i;
        if (get32(profile, entry + 4) > get32(profile, last + 4))
            last = entry;
    }
    return last;
}

TEST(PhotoMetadata, AProfileThatDoesNotParseIsDropped)
{
    const auto kept = [](const std::vector<std::uint8_t>& profile) {
        PhotoMetadata source;
        source.icc_profile = profile;
        return !metadata_for_result(source, MetadataPolicy::appearance, 80, 60, 1).icc_profile.empty();
    };
    const std::vector<std::uint8_t> sound = test::wide_gamut_icc();
    const std::size_t last = last_tag_entry(sound);
    const std::uint32_t size = get32(sound, 0), last_offset = get32(sound, last + 4);
    EXPECT_TRUE(kept(sound));
    std::vector<std::uint8_t> to_the_end = sound;
    // Stretches the last tag exactly to the end, which is still allowed. With a size of 600 and an
    // offset of 580, 20 bytes fit, and the 21 of the broken case below do not.
    put32(to_the_end, last + 8, size - last_offset);
    EXPECT_TRUE(kept(to_the_end));

    struct Case {
        const char* what;
        std::size_t at;  // where value goes; past the end: the profile is cut there
        std::uint32_t value;
    };
    // Values near 2^32 catch sums taken in 32 bits: last_offset + 0xFFFFFFF0 would wrap to
    // last_offset - 16 and seem to lie inside. A count of size / 12 is too large because the table
    // starts at 132: in 600 bytes, 50 entries would end at 732.
    const Case broken[] = {{"a size of 0xFFFFFFFF", 0, 0xFFFFFFFF},
                           {"a size beyond its bytes", 0, size + 4},
                           {"a size within the header", 0, 100},
                           {"a tag beyond the end", last + 8, 0xFFFFFFF0},
                           {"a tag one byte too long", last + 8, size - last_offset + 1},
                           {"a tag offset past the end", last + 4, 0xFFFFFFF0},
                           {"more tags than its bytes hold", 128, size / 12},
                           {"no profile signature", 36, 0x78787878},
                           {"only a header", 128, 0}};
    for (const Case& c : broken) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> profile = sound;
        put32(profile, c.at, c.value);
        // Cutting has to follow put32, which writes to bytes 128 to 131.
        if (c.at == 128 && c.value == 0)
            profile.resize(128);
        EXPECT_FALSE(kept(profile));
    }
}

TEST(PhotoMetadata, OnlyAProfileTransformsCanBeBuiltFromAndToGoesToAnEncoder)
{
    // A profile that serves only as the source of a transform is converted from, not handed on; to
    // be carried it must serve as the target too.
    const struct {
        std::string what;
        std::vector<std::uint8_t> profile;
        ProfileUse use;
    } cases[] = {
        {"a wide-gamut profile", test::wide_gamut_icc(), ProfileUse::carried},
        {"a table into the connection space only", test::one_way_icc(), ProfileUse::converted},
        {"a grey profile", test::grey_icc(), ProfileUse::dropped},
        {"a profile without tags", test::test_icc_profile(200), ProfileUse::dropped},
        {"none", {}, ProfileUse::dropped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(profile_use(c.profile), c.use);
    }
    for (const test::NamedProfile& damaged : test::untransformable_profiles()) {
        SCOPED_TRACE(damaged.what);
        EXPECT_EQ(profile_use(damaged.bytes), ProfileUse::dropped);
    }
}

}  // namespace
}  // namespace fv
