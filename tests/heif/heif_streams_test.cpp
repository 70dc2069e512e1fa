// Picture sizes read from coded streams written bit by bit here, with the
// fields real encoders leave out (sub-layers, timing, decoder models).
#include "heif/heif_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Packs fields of any width into bytes, highest bit first, as both HEVC and AV1 headers are laid
// out. Bits not yet written in the last byte are zero.
class BitWriter {
public:
    // Writes the low bits of value and ignores those above; zero bits write nothing. As the first
    // call, put(5, 3) leaves the byte 0xA0.
    void put(std::uint64_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0)
                bytes.push_back(0);
            bytes.back() = static_cast<std::uint8_t>(bytes.back() | ((value >> i) & 1u) << (7 - used_ % 8));
            ++used_;
        }
    }
    // Exp-Golomb (HEVC), and the same with a 1 bit first (AV1's uvlc).
    void ue(std::uint64_t value)
    {
        // Counts the binary digits of value + 1 after the first, and writes that many zeros before
        // the number. For 4 the number is 5, or 101, so 00101 is written; 0 becomes a single 1.
        int zeros = 0;
        while ((value + 1) >> (zeros + 1) != 0)
            ++zeros;
        put(0, zeros);
        put(value + 1, zeros + 1);
    }
    // A stop bit, then zeros to the end of the byte.
    Bytes finished()
    {
        // The zeros need no writing, since a byte starts out as 0. On a byte boundary this adds a
        // whole byte, 0x80.
        put(1, 1);
        return bytes;
    }
    Bytes bytes;

private:
    // Bits written so far in total; the remainder by 8 is the place in the last byte.
    int used_ = 0;
};

struct SpsFields {
    int sub_layers = 0;  // beyond the first
    bool profiles = false;  // every sub-layer's profile given
    bool levels = false;    // and its level
    int chroma_format = 1;
    std::uint64_t width = 0, height = 0;
};

// A sequence parameter set NAL unit, bytes that would make a start code
// escaped as an encoder escapes them.
Bytes hevc_sps(const SpsFields& f)
{
    BitWriter w;
    w.put(0, 4);
    // The field holds the number of sub-layers less one, which is just what sub_layers counts.
    w.put(static_cast<std::uint64_t>(f.sub_layers), 3);
    w.put(1, 1);
    w.put(0x01, 8);  // profile space, tier, profile idc
    w.put(0, 32);    // no compatibility flags: a run of zeros to escape
    w.put(0, 48);
    w.put(120, 8);   // level
    // The flags of all sub-layers come first and their contents afterwards, hence two loops.
    for (int i = 0; i < f.sub_layers; ++i) {
        w.put(f.profiles ? 1 : 0, 1);
        w.put(f.levels ? 1 : 0, 1);
    }
    // With any sub-layers present the flags are filled up to eight pairs: two sub-layers leave 2 *
    // (8 - 2) = 12 bits. With none there is no filling at all.
    if (f.sub_layers > 0)
        w.put(0, 2 * (8 - f.sub_layers));
    for (int i = 0; i < f.sub_layers; ++i) {
        // A sub-layer's profile takes 88 bits, here 56 and 32, and its level 8 more. The last 32
        // are not all zero, so a reader that skips too few of them goes astray on the fields
        // behind.
        if (f.profiles) {
            w.put(0, 56);
            w.put(0x5555555555ull >> 8, 32);
        }
        if (f.levels)
            w.put(93, 8);
    }
    w.ue(0);
    w.ue(static_cast<std::uint64_t>(f.chroma_format));
    // Only format 3 has this extra bit. A reader that misses it takes both sizes from the wrong
    // place.
    if (f.chroma_format == 3)
        w.put(0, 1);
    w.ue(f.width);
    w.ue(f.height);
    w.put(0, 1);  // no conformance window
    const Bytes payload = w.finished();
    // The NAL header, type 33, goes in as it is; escaping applies to what follows.
    Bytes nal{0x42, 0x01};
    int zeros = 0;
    for (const std::uint8_t byte : payload) {
        // After two zeros a byte of 0 to 3 would look like a start code or an escape, so a 3 goes
        // in between and the count starts again: 00 00 00 becomes 00 00 03 00.
        if (zeros == 2 && byte <= 3) {
            nal.push_back(3);
            zeros = 0;
        }
        nal.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return nal;
}

// An hvcC payload of these NAL units, the data's lengths of length_bytes.
Bytes hvcc(const std::vector<Bytes>& units, int length_bytes = 4)
{
    // 21 bytes left at zero, then the length size and the array count make up the 23 fixed bytes.
    Bytes b(21, 0);
    // The low two bits hold the length size less one: 0xFF for four bytes, 0xFD for two.
    b.push_back(static_cast<std::uint8_t>(0xFC | (length_bytes - 1)));
    b.push_back(static_cast<std::uint8_t>(units.size()));
    for (const Bytes& unit : units) {
        // An array of its own for each unit: type, a count of 1, and a length of two bytes, so a
        // unit here must stay below 65,536 bytes and may not be empty.
        b.insert(b.end(), {static_cast<std::uint8_t>(0x80 | ((unit[0] >> 1) & 0x3F)), 0, 1,
                           static_cast<std::uint8_t>(unit.size() >> 8), static_cast<std::uint8_t>(unit.size())});
        b.insert(b.end(), unit.begin(), unit.end());
    }
    return b;
}

Bytes length_prefixed(const std::vector<Bytes>& units, int length_bytes = 4)
{
    Bytes b;
    for (const Bytes& unit : units) {
        // Highest byte first: a unit of 300 bytes gets 01 2C in front when the length has two
        // bytes.
        for (int i = length_bytes - 1; i >= 0; --i)
            b.push_back(static_cast<std::uint8_t>(unit.size() >> (8 * i)));
        b.insert(b.end(), unit.begin(), unit.end());
    }
    return b;
}

// Each element of data is one piece of the same stream. The pieces are only views, so data has to
// outlive the scan, and budget is a copy, so every call starts with the full allowance.
StreamScan scan_hevc(const Bytes& configuration, const std::vector<Bytes>& data, std::uint64_t budget = 1000)
{
    std::vector<StreamBytes> pieces(data.begin(), data.end());
    return scan_hevc_stream(configuration, pieces, budget);
}

TEST(HeifStreams, HevcSequenceParameterSetsGiveTheLargestPicture)
{
    // A unit of type 19, a slice. Its contents mean nothing; the scan only has to step over it.
    const Bytes slice{0x26, 0x01, 0xAF, 0x00, 0x00, 0x00};
    const struct {
        const char* what;
        SpsFields sps;
    } cases[] = {
        {"one layer", {.width = 4032, .height = 3024}},
        {"sub-layers without their profiles", {.sub_layers = 2, .width = 640, .height = 480}},
        {"sub-layers with profiles and levels",
         {.sub_layers = 6, .profiles = true, .levels = true, .width = 8192, .height = 4320}},
        {"4:4:4, colour planes apart", {.chroma_format = 3, .width = 1, .height = 70000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes sps = hevc_sps(c.sps);
        // The same set must give the same answer from either place.
        for (const bool in_data : {false, true}) {
            SCOPED_TRACE(in_data ? "in the data" : "in the configuration");
            const StreamScan scan = in_data ? scan_hevc(hvcc({}), {length_prefixed({sps, slice})})
                                            : scan_hevc(hvcc({sps}), {length_prefixed({slice})});
            EXPECT_TRUE(scan.found);
            EXPECT_FALSE(scan.unreadable);
            EXPECT_EQ(scan.largest.width, static_cast<std::int64_t>(c.sps.width));
            EXPECT_EQ(scan.largest.height, static_cast<std::int64_t>(c.sps.height));
        }
    }

    // Each side the largest of any set's, wherever it lies: the data split
    // anywhere, read with the lengths it declares and with four bytes.
    const Bytes wide = hevc_sps({.width = 4000, .height = 100});
    // Neither set holds both maxima: 4000 comes from the one in the configuration, 3000 from this
    // one in the data.
    const Bytes tall = hevc_sps({.width = 100, .height = 3000});
    const Bytes data = length_prefixed({slice, tall, slice}, 2);
    // Starts with an empty first piece and moves on through lengths and contents alike. At 9 the
    // cut falls between the two bytes of the second unit's length, after 2 + 6 bytes for the first
    // slice.
    for (std::size_t split = 0; split <= data.size(); split += 3) {
        const StreamScan scan = scan_hevc(hvcc({wide}, 2), {Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(split)),
                                                            Bytes(data.begin() + static_cast<std::ptrdiff_t>(split), data.end())});
        EXPECT_EQ(scan.largest.width, 4000) << split;
        EXPECT_EQ(scan.largest.height, 3000) << split;
    }
    // A unit whose four-byte length read as two bytes leads elsewhere.
    Bytes long_tall = tall;
    // The length is 00 01 00 0E. Read as two bytes it gives a unit of one byte and then a length
    // of 0x0E42, so the set is missed. The zeros added here also read as some 30,000 empty units
    // that way, far beyond the default budget.
    long_tall.resize(0x1000E);
    const StreamScan four = scan_hevc(hvcc({}, 2), {length_prefixed({long_tall})}, 100'000);
    EXPECT_EQ(four.largest.height, 3000);

    // A set cut before its size, none at all, and more units than allowed.
    Bytes cut = wide;
    // Two bytes of NAL header and twelve more end before the level, so the sizes are out of reach.
    cut.resize(14);
    EXPECT_TRUE(scan_hevc(hvcc({cut}), {}).unreadable);
    // A stream without a set is a different answer from one with a broken set: neither flag is
    // raised, and the caller can tell them apart.
    const StreamScan none = scan_hevc(hvcc({}), {length_prefixed({slice})});
    EXPECT_FALSE(none.found || none.unreadable);
    // The three slices use up the budget, so the set in the fourth unit is not reached and the
    // scan says so.
    EXPECT_TRUE(scan_hevc(hvcc({}), {length_prefixed({slice, slice, slice, tall})}, 3).exhausted);
    // One byte short of the fixed part, with no array count to read.
    EXPECT_TRUE(scan_hevc(Bytes(22, 0), {}).unreadable);
}

// The defaults give a full header with one operating point. Width and height must be set to at
// least 1, because they are written less one, and each must fit its number of bits.
struct SequenceFields {
    bool reduced = false;
    bool timing = false;
    bool decoder_model = false;
    bool display_delay = false;
    int operating_points = 1;
    int width_bits = 16, height_bits = 16;
    std::uint64_t width = 0, height = 0;
};

// A sequence header OBU with its size.
Bytes av1_sequence_header(const SequenceFields& f)
{
    BitWriter w;
    w.put(0, 3);
    w.put(1, 1);
    w.put(f.reduced ? 1 : 0, 1);
    // A reduced header has only a level here and goes straight on to the sizes.
    if (f.reduced) {
        w.put(8, 5);
    } else {
        w.put(f.timing ? 1 : 0, 1);
        if (f.timing) {
            w.put(1001, 32);
            w.put(60000, 32);
            // This bit announces the uvlc that follows; its length varies, so a reader has to
            // decode it to find the next field.
            w.put(1, 1);
            w.put(0, 4);  // a uvlc of 30: four zeros, then 11111
            w.put(31, 5);
            // Written only along with timing, while the loop below looks at decoder_model alone,
            // so decoder_model needs timing set as well.
            w.put(f.decoder_model ? 1 : 0, 1);
            if (f.decoder_model) {
                w.put(9, 5);  // delays of 10 bits
                w.put(90000, 32);
                w.put(4, 5);
                w.put(4, 5);
            }
        }
        w.put(f.display_delay ? 1 : 0, 1);
        w.put(static_cast<std::uint64_t>(f.operating_points - 1), 5);
        for (int i = 0; i < f.operating_points; ++i) {
            w.put(0x101, 12);
            w.put(i == 0 ? 9 : 4, 5);  // a level above 7 has a tier
            if (i == 0)
                w.put(1, 1);
            if (f.decoder_model) {
                // The two delays take the 10 bits announced above, so that field and these widths
                // must change together, and the values must stay below 1024.
                w.put(1, 1);
                w.put(500, 10);
                w.put(300, 10);
                w.put(0, 1);
            }
            if (f.display_delay) {
                w.put(1, 1);
                w.put(9, 4);
            }
        }
    }
    // Four bits hold a width of 1 to 16 less one. 65536 still fits in 16 bits, as 65535 is what
    // gets written.
    w.put(static_cast<std::uint64_t>(f.width_bits - 1), 4);
    w.put(static_cast<std::uint64_t>(f.height_bits - 1), 4);
    w.put(f.width - 1, f.width_bits);
    w.put(f.height - 1, f.height_bits);
    w.put(0x2A, 7);  // what follows: ids, flags
    const Bytes payload = w.finished();
    Bytes obu(3 + payload.size());
    // Type 1, a sequence header, with the bit that says a size follows.
    obu[0] = 0x0A;
    // The low seven bits come first, with the top bit set because another byte follows. A payload
    // of 12 bytes becomes 8C 00, longer than it need be but valid, so a reader must not count on
    // one byte.
    obu[1] = static_cast<std::uint8_t>(0x80 | (payload.size() & 0x7F));  // a size of two leb128 bytes
    obu[2] = static_cast<std::uint8_t>(payload.size() >> 7);
    std::copy(payload.begin(), payload.end(), obu.begin() + 3);
    return obu;
}

TEST(HeifStreams, Av1SequenceHeadersGiveTheLargestFrame)
{
    // An empty unit of type 2 in front, so that the header is not the first thing in the data.
    const Bytes temporal_delimiter{0x12, 0x00};
    const Bytes frame{0x32, 0x03, 0x10, 0x00, 0x00};
    const struct {
        const char* what;
        SequenceFields header;
    } cases[] = {
        {"a reduced header", {.reduced = true, .width_bits = 12, .height_bits = 11, .width = 4032, .height = 2000}},
        {"a full header", {.width = 65536, .height = 1}},
        {"timing, a decoder model, display delays, two operating points",
         {.timing = true, .decoder_model = true, .display_delay = true, .operating_points = 2, .width = 640,
          .height = 480}},
        {"timing alone", {.timing = true, .width_bits = 10, .height_bits = 9, .width = 1000, .height = 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes header = av1_sequence_header(c.header);
        Bytes data = temporal_delimiter;
        data.insert(data.end(), header.begin(), header.end());
        data.insert(data.end(), frame.begin(), frame.end());
        Bytes configuration{0x81, 0, 0x0C, 0};
        // The same configuration with the header repeated behind its four fixed bytes, so it is
        // found there as well as in the data.
        const Bytes with_header = [&] {
            Bytes b = configuration;
            b.insert(b.end(), header.begin(), header.end());
            return b;
        }();
        // 0 gives an empty first piece; 3 cuts between the header's first byte and its size, after
        // the two bytes of the delimiter.
        for (std::size_t split : {std::size_t{0}, std::size_t{3}, data.size() / 2}) {
            const StreamBytes pieces[] = {StreamBytes(data).first(split), StreamBytes(data).subspan(split)};
            std::uint64_t budget = 100;
            for (const Bytes& config : {configuration, with_header}) {
                const StreamScan scan = scan_av1_stream(config, pieces, budget);
                EXPECT_TRUE(scan.found);
                EXPECT_FALSE(scan.unreadable);
                EXPECT_EQ(scan.largest.width, static_cast<std::int64_t>(c.header.width)) << split;
                EXPECT_EQ(scan.largest.height, static_cast<std::int64_t>(c.header.height)) << split;
            }
        }
    }

    // A header cut before its size, and none at all.
    const Bytes whole = av1_sequence_header({.width = 64, .height = 64});
    // The size is true to the two bytes that follow, so the unit is whole but its fields stop long
    // before the sizes.
    const Bytes cut{0x0A, 0x02, whole[3], whole[4]};
    std::uint64_t budget = 100;
    const Bytes configuration{0x81, 0, 0x0C, 0};
    const StreamBytes cut_data[] = {StreamBytes(cut).first(1), StreamBytes(cut).subspan(1)};
    EXPECT_TRUE(scan_av1_stream(configuration, cut_data, budget).unreadable);
    const StreamBytes frames[] = {StreamBytes(frame)};
    const StreamScan none = scan_av1_stream(configuration, frames, budget);
    EXPECT_FALSE(none.found || none.unreadable);
    // The same frames as just above, which passed; only the configuration, shorter than its four
    // fixed bytes, makes this unreadable.
    EXPECT_TRUE(scan_av1_stream(Bytes{0x81, 0}, frames, budget).unreadable);
}

}  // namespace
}  // namespace fv
