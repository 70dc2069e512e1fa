#include "heif/heif_streams.h"

#include <algorithm>
#include <array>
#include <optional>

namespace fv {

namespace {

// A parameter set is read this far at most: its size comes long before.
constexpr std::size_t parameter_bytes = 1024;

// Bits, most significant first; a read past the end gives 0 and marks the
// reader as failed.
class Bits {
public:
    explicit Bits(std::span<const std::uint8_t> data) : data_(data) {}

    std::uint64_t read(int count)
    {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (pos_ >= data_.size() * 8) {
                failed_ = true;
                return 0;
            }
            value = value << 1 | ((data_[pos_ / 8] >> (7 - pos_ % 8)) & 1u);
            ++pos_;
        }
        return value;
    }

    void skip(std::size_t count)
    {
        if (count > data_.size() * 8 - pos_) {
            failed_ = true;
            pos_ = data_.size() * 8;
        } else {
            pos_ += count;
        }
    }

    // Exp-Golomb, as HEVC codes its numbers; one of more than 32 bits fails.
    std::uint64_t ue()
    {
        int zeros = 0;
        while (read(1) == 0 && !failed_) {
            if (++zeros > 32) {
                failed_ = true;
                return 0;
            }
        }
        return (std::uint64_t{1} << zeros) - 1 + read(zeros);
    }

    // AV1's variable-length numbers.
    std::uint64_t uvlc()
    {
        int zeros = 0;
        while (read(1) == 0 && !failed_)
            ++zeros;
        if (zeros >= 32)
            return 0xFFFFFFFF;
        return read(zeros) + (std::uint64_t{1} << zeros) - 1;
    }

    bool failed() const noexcept { return failed_; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

// A stream laid in pieces, walked forward without copying it.
class Pieces {
public:
    explicit Pieces(std::span<const StreamBytes> pieces)
    {
        for (const StreamBytes piece : pieces)
            if (!piece.empty())
                pieces_.push_back(piece);
        for (const StreamBytes piece : pieces_)
            remaining_ += piece.size();
    }

    bool at_end() const noexcept { return remaining_ == 0; }
    std::uint64_t remaining() const noexcept { return remaining_; }

    // Up to out.size() bytes from here on, without moving; how many.
    std::size_t peek(std::span<std::uint8_t> out) const
    {
        std::size_t copied = 0;
        std::size_t piece = piece_;
        std::size_t offset = offset_;
        while (copied < out.size() && piece < pieces_.size()) {
            const std::size_t take = std::min(out.size() - copied, pieces_[piece].size() - offset);
            std::copy_n(pieces_[piece].begin() + static_cast<std::ptrdiff_t>(offset), take,
                        out.begin() + static_cast<std::ptrdiff_t>(copied));
            copied += take;
            ++piece;
            offset = 0;
        }
        return copied;
    }

    // False where the stream ends first.
    bool skip(std::uint64_t count)
    {
        if (count > remaining_) {
            remaining_ = 0;
            piece_ = pieces_.size();
            return false;
        }
        remaining_ -= count;
        while (count > 0) {
            const std::uint64_t left = pieces_[piece_].size() - offset_;
            if (count < left) {
                offset_ += static_cast<std::size_t>(count);
                return true;
            }
            count -= left;
            ++piece_;
            offset_ = 0;
        }
        return true;
    }

private:
    std::vector<StreamBytes> pieces_;
    std::size_t piece_ = 0;
    std::size_t offset_ = 0;
    std::uint64_t remaining_ = 0;
};

// Takes one unit of the walk's budget; false, and the scan marked, when none is left.
bool spend(std::uint64_t& budget, StreamScan& scan)
{
    if (budget == 0) {
        scan.exhausted = true;
        return false;
    }
    --budget;
    return true;
}

void note(StreamScan& scan, std::optional<StreamSize> size)
{
    if (!size) {
        scan.unreadable = true;
        return;
    }
    scan.found = true;
    scan.largest.width = std::max(scan.largest.width, size->width);
    scan.largest.height = std::max(scan.largest.height, size->height);
}

// --- HEVC

constexpr int hevc_sps = 33;

int hevc_unit_type(std::span<const std::uint8_t> nal) { return nal.empty() ? -1 : (nal[0] >> 1) & 0x3F; }

// A sequence parameter set's picture size, in luma samples before its
// conformance window crops it. nal starts with its two-byte header.
std::optional<StreamSize> hevc_sps_size(std::span<const std::uint8_t> nal)
{
    if (nal.size() < 2)
        return std::nullopt;
    // Without the bytes that keep start codes out of the payload.
    std::vector<std::uint8_t> payload;
    payload.reserve(nal.size());
    int zeros = 0;
    for (const std::uint8_t byte : nal.subspan(2)) {
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        payload.push_back(byte);
    }
    Bits bits(payload);
    bits.read(4);  // video parameter set
    const int sub_layers = static_cast<int>(bits.read(3));
    bits.read(1);
    bits.skip(96);  // the general profile, tier and level
    bool profile_present[8] = {}, level_present[8] = {};
    for (int i = 0; i < sub_layers; ++i) {
        profile_present[i] = bits.read(1) != 0;
        level_present[i] = bits.read(1) != 0;
    }
    if (sub_layers > 0)
        bits.skip(2 * static_cast<std::size_t>(8 - sub_layers));
    for (int i = 0; i < sub_layers; ++i)
        bits.skip((profile_present[i] ? 88 : 0) + (level_present[i] ? 8 : 0));
    bits.ue();  // its own id
    if (bits.ue() == 3)
        bits.read(1);  // separate colour planes
    StreamSize size;
    size.width = static_cast<std::int64_t>(bits.ue());
    size.height = static_cast<std::int64_t>(bits.ue());
    if (bits.failed())
        return std::nullopt;
    return size;
}

// The NAL units of data, each after a big-endian length of length_bytes.
void scan_hevc_units(Pieces data, int length_bytes, StreamScan& scan, std::uint64_t& budget)
{
    std::array<std::uint8_t, parameter_bytes> unit{};
    while (!data.at_end()) {
        if (!spend(budget, scan))
            return;
        std::array<std::uint8_t, 4> prefix{};
        if (data.peek(std::span(prefix).first(static_cast<std::size_t>(length_bytes))) <
            static_cast<std::size_t>(length_bytes))
            return;  // a few bytes after the last unit, which no decoder reads either
        std::uint64_t length = 0;
        for (int i = 0; i < length_bytes; ++i)
            length = length << 8 | prefix[static_cast<std::size_t>(i)];
        data.skip(static_cast<std::uint64_t>(length_bytes));
        const std::size_t available = data.peek(std::span(unit).first(
            static_cast<std::size_t>(std::min<std::uint64_t>({length, data.remaining(), parameter_bytes}))));
        const std::span<const std::uint8_t> start(unit.data(), available);
        if (hevc_unit_type(start) == hevc_sps)
            note(scan, hevc_sps_size(start));
        if (!data.skip(length))
            return;
    }
}

// --- AV1

constexpr int av1_sequence_header = 1;

// A sequence header's largest frame.
std::optional<StreamSize> av1_sequence_size(std::span<const std::uint8_t> payload)
{
    Bits bits(payload);
    bits.read(3);  // profile
    bits.read(1);  // still picture
    if (bits.read(1) != 0) {
        bits.read(5);  // the level of a reduced header
    } else {
        bool decoder_model = false;
        int delay_bits = 0;
        if (bits.read(1) != 0) {  // timing
            bits.skip(64);
            if (bits.read(1) != 0)
                bits.uvlc();
            decoder_model = bits.read(1) != 0;
            if (decoder_model) {
                delay_bits = static_cast<int>(bits.read(5)) + 1;
                bits.skip(32 + 5 + 5);
            }
        }
        const bool display_delay = bits.read(1) != 0;
        const int points = static_cast<int>(bits.read(5)) + 1;
        for (int i = 0; i < points && !bits.failed(); ++i) {
            bits.read(12);
            if (bits.read(5) > 7)
                bits.read(1);  // tier
            if (decoder_model && bits.read(1) != 0)
                bits.skip(2 * static_cast<std::size_t>(delay_bits) + 1);
            if (display_delay && bits.read(1) != 0)
                bits.read(4);
        }
    }
    const int width_bits = static_cast<int>(bits.read(4)) + 1;
    const int height_bits = static_cast<int>(bits.read(4)) + 1;
    StreamSize size;
    size.width = static_cast<std::int64_t>(bits.read(width_bits)) + 1;
    size.height = static_cast<std::int64_t>(bits.read(height_bits)) + 1;
    if (bits.failed())
        return std::nullopt;
    return size;
}

// The OBUs of data, each with its header and, where it says so, its size.
void scan_av1_units(Pieces data, StreamScan& scan, std::uint64_t& budget)
{
    std::array<std::uint8_t, parameter_bytes> unit{};
    while (!data.at_end()) {
        if (!spend(budget, scan))
            return;
        std::array<std::uint8_t, 10> head{};
        const std::size_t have = data.peek(head);
        const int type = (head[0] >> 3) & 15;
        const bool extension = (head[0] & 4) != 0, has_size = (head[0] & 2) != 0;
        std::size_t header = extension ? 2 : 1;
        std::uint64_t size = 0;
        if (has_size) {
            bool ended = false;
            for (int i = 0; i < 8 && header < have; ++i) {
                const std::uint8_t byte = head[header++];
                size |= std::uint64_t{byte & 0x7Fu} << (7 * i);
                if ((byte & 0x80) == 0) {
                    ended = true;
                    break;
                }
            }
            if (!ended)
                return;  // cut inside its header: the decoder stops there too
        } else {
            if (header > have)
                return;
            size = data.remaining() - header;
        }
        data.skip(header);
        if (type == av1_sequence_header) {
            const std::size_t available =
                data.peek(std::span(unit).first(static_cast<std::size_t>(std::min<std::uint64_t>(
                    {size, data.remaining(), parameter_bytes}))));
            note(scan, av1_sequence_size(std::span(unit.data(), available)));
        }
        if (!data.skip(size))
            return;
    }
}

}  // namespace

StreamScan scan_hevc_stream(StreamBytes hvcc, std::span<const StreamBytes> data, std::uint64_t& budget)
{
    StreamScan scan;
    // 22 bytes of profile and format, the length of the data's size fields,
    // then arrays of NAL units, each with a 16-bit length.
    if (hvcc.size() < 23) {
        scan.unreadable = true;
        return scan;
    }
    const int length_bytes = (hvcc[21] & 3) + 1;
    const int arrays = hvcc[22];
    std::size_t pos = 23;
    for (int a = 0; a < arrays; ++a) {
        if (hvcc.size() - pos < 3) {
            scan.unreadable = true;
            return scan;
        }
        const int units = hvcc[pos + 1] << 8 | hvcc[pos + 2];
        pos += 3;
        for (int u = 0; u < units; ++u) {
            const bool cut = hvcc.size() - pos < 2;
            if (!spend(budget, scan) || cut) {
                scan.unreadable = cut;
                return scan;
            }
            const std::size_t length = static_cast<std::size_t>(hvcc[pos] << 8 | hvcc[pos + 1]);
            pos += 2;
            if (length > hvcc.size() - pos) {
                scan.unreadable = true;
                return scan;
            }
            const auto nal = hvcc.subspan(pos, length);
            if (hevc_unit_type(nal) == hevc_sps)
                note(scan, hevc_sps_size(nal));
            pos += length;
        }
    }
    // libheif hands the data to its decoder with lengths of four bytes,
    // whatever the configuration says: both readings count.
    scan_hevc_units(Pieces(data), length_bytes, scan, budget);
    if (length_bytes != 4)
        scan_hevc_units(Pieces(data), 4, scan, budget);
    return scan;
}

StreamScan scan_av1_stream(StreamBytes av1c, std::span<const StreamBytes> data, std::uint64_t& budget)
{
    StreamScan scan;
    // Four bytes of profile and format, then the configuration's OBUs.
    if (av1c.size() < 4) {
        scan.unreadable = true;
        return scan;
    }
    const StreamBytes configuration[] = {av1c.subspan(4)};
    scan_av1_units(Pieces(configuration), scan, budget);
    scan_av1_units(Pieces(data), scan, budget);
    return scan;
}

}  // namespace fv
