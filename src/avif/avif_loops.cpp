#include "avif/avif_loops.h"

#include "heif/heif_boxes.h"
#include "platform/byte_order.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace fv {

namespace {

struct Box {
    std::size_t at = 0;     // where its size field is
    std::size_t body = 0;   // where its content starts
    std::size_t end = 0;    // one past its last byte
};

std::uint64_t load_u64(const std::uint8_t* p)
{
    return std::uint64_t{load_u32(p, ByteOrder::big)} << 32 | load_u32(p + 4, ByteOrder::big);
}

void store_u32(std::uint8_t* p, std::uint32_t value)
{
    for (int i = 3; i >= 0; --i, value >>= 8)
        p[i] = static_cast<std::uint8_t>(value);
}

void store_u64(std::uint8_t* p, std::uint64_t value)
{
    store_u32(p, static_cast<std::uint32_t>(value >> 32));
    store_u32(p + 4, static_cast<std::uint32_t>(value));
}

// The first box of the type between from and to, as offsets in the file;
// only one of a 32-bit size, whose size field can be written again.
std::optional<Box> find_box(std::span<const std::uint8_t> file, std::size_t from, std::size_t to,
                            std::string_view type)
{
    const auto box = box_in(file.subspan(from, to - from), type);
    if (!box || box->whole.size() - box->payload.size() != 8 || load_u32(box->whole.data(), ByteOrder::big) == 0)
        return std::nullopt;
    const auto at = static_cast<std::size_t>(box->whole.data() - file.data());
    return Box{at, at + 8, at + box->whole.size()};
}

// A full box's version and flags, and where its fields start: one whose
// fields hold at least the bytes its version needs.
struct FullFields {
    int version = 0;
    std::uint32_t flags = 0;
    std::size_t fields = 0;
};

std::optional<FullFields> full_box(std::span<const std::uint8_t> file, const Box& box, std::size_t needs_v0,
                                   std::size_t needs_v1)
{
    const auto full = fv::full_box(file.subspan(box.body, box.end - box.body));
    if (!full || full->version > 1 || full->rest.size() < (full->version == 1 ? needs_v1 : needs_v0))
        return std::nullopt;
    return FullFields{full->version, full->flags, box.body + 4};
}

// What the edit list needs of a libavif sequence: the movie box, its one
// track and the boxes of durations inside.
struct Sequence {
    Box moov, trak, mvhd, tkhd, mdhd;
    std::optional<Box> elst;
    std::optional<Box> stbl;
};

std::optional<Sequence> sequence_of(std::span<const std::uint8_t> file)
{
    Sequence s;
    const auto moov = find_box(file, 0, file.size(), "moov");
    if (!moov)
        return std::nullopt;
    s.moov = *moov;
    const auto trak = find_box(file, s.moov.body, s.moov.end, "trak");
    const auto mvhd = find_box(file, s.moov.body, s.moov.end, "mvhd");
    if (!trak || !mvhd || find_box(file, trak->end, s.moov.end, "trak"))
        return std::nullopt;
    s.trak = *trak;
    s.mvhd = *mvhd;
    const auto tkhd = find_box(file, s.trak.body, s.trak.end, "tkhd");
    const auto mdia = find_box(file, s.trak.body, s.trak.end, "mdia");
    if (!tkhd || !mdia)
        return std::nullopt;
    s.tkhd = *tkhd;
    const auto mdhd = find_box(file, mdia->body, mdia->end, "mdhd");
    if (!mdhd)
        return std::nullopt;
    s.mdhd = *mdhd;
    if (const auto edts = find_box(file, s.trak.body, s.trak.end, "edts"))
        s.elst = find_box(file, edts->body, edts->end, "elst");
    if (const auto minf = find_box(file, mdia->body, mdia->end, "minf"))
        s.stbl = find_box(file, minf->body, minf->end, "stbl");
    return s;
}

// A header's timescale and duration (mvhd, mdhd: after the two times; the
// track header has no timescale, its track id and a reserved word instead).
struct Timing {
    std::uint32_t timescale = 0;
    std::uint64_t duration = 0;
    std::size_t duration_at = 0;
    bool wide = false;  // a 64-bit duration
};

std::optional<Timing> timing_of(std::span<const std::uint8_t> file, const Box& box, bool track_header)
{
    const auto full = full_box(file, box, 20, 32);
    if (!full)
        return std::nullopt;
    Timing timing;
    timing.wide = full->version == 1;
    const std::size_t times = timing.wide ? 16 : 8;
    timing.duration_at = full->fields + times + 4 + (track_header ? 4 : 0);
    if (!track_header)
        timing.timescale = load_u32(file.data() + full->fields + times, ByteOrder::big);
    timing.duration =
        timing.wide ? load_u64(file.data() + timing.duration_at) : load_u32(file.data() + timing.duration_at, ByteOrder::big);
    return timing;
}

std::uint64_t for_ever(bool wide) { return wide ? UINT64_MAX : UINT32_MAX; }

// Adds delta to every chunk offset at or past from, in the sample table and
// in the item locations of the meta box; false where one cannot be moved.
bool move_offsets(std::vector<std::uint8_t>& file, const Sequence& s, std::size_t from, std::uint32_t delta)
{
    if (s.stbl) {
        if (const auto stco = find_box(file, s.stbl->body, s.stbl->end, "stco")) {
            const auto full = full_box(file, *stco, 4, 4);
            if (!full)
                return false;
            const std::uint32_t count = load_u32(file.data() + full->fields, ByteOrder::big);
            if (count > (stco->end - full->fields - 4) / 4)
                return false;
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint8_t* entry = file.data() + full->fields + 4 + 4 * std::size_t{i};
                const std::uint32_t offset = load_u32(entry, ByteOrder::big);
                if (offset >= from) {
                    if (offset > UINT32_MAX - delta)
                        return false;
                    store_u32(entry, offset + delta);
                }
            }
        }
        if (find_box(file, s.stbl->body, s.stbl->end, "co64"))
            return false;
    }
    const auto meta = find_box(file, 0, s.moov.at, "meta");
    if (!meta || meta->end - meta->body < 4)
        return true;
    const auto iloc = find_box(file, meta->body + 4, meta->end, "iloc");
    if (!iloc)
        return true;
    const auto full = full_box(file, *iloc, 4, 4);
    if (!full || full->version != 0)
        return false;
    // Version 0: offset, length and base offset sizes, then the items.
    const std::uint8_t* p = file.data() + full->fields;
    const unsigned offset_size = p[0] >> 4, length_size = p[0] & 15, base_size = p[1] >> 4;
    const auto sized = [](unsigned size) { return size == 0 || size == 4 || size == 8; };
    if (!sized(offset_size) || !sized(length_size) || !sized(base_size))
        return false;
    std::size_t at = full->fields + 4;
    const std::size_t items = load_u16(file.data() + full->fields + 2, ByteOrder::big);
    const auto field = [&](std::size_t where, unsigned size) -> std::uint64_t {
        return size == 8 ? load_u64(file.data() + where) : size == 4 ? load_u32(file.data() + where, ByteOrder::big) : 0;
    };
    const auto put = [&](std::size_t where, unsigned size, std::uint64_t value) {
        if (size == 8)
            store_u64(file.data() + where, value);
        else
            store_u32(file.data() + where, static_cast<std::uint32_t>(value));
    };
    for (std::size_t item = 0; item < items; ++item) {
        if (iloc->end - at < 4 + base_size + 2)
            return false;
        const std::size_t base_at = at + 4;
        const std::uint64_t base = field(base_at, base_size);
        const std::size_t extents = load_u16(file.data() + base_at + base_size, ByteOrder::big);
        at = base_at + base_size + 2;
        if (base_size != 0 && base >= from) {
            put(base_at, base_size, base + delta);
            at += extents * (offset_size + length_size);
            continue;
        }
        for (std::size_t e = 0; e < extents; ++e, at += offset_size + length_size) {
            if (iloc->end - at < offset_size + length_size)
                return false;
            const std::uint64_t offset = field(at, offset_size);
            if (offset_size != 0 && base + offset >= from)
                put(at, offset_size, offset + delta);
        }
    }
    return at <= iloc->end;
}

}  // namespace

std::uint32_t avif_sequence_plays(std::span<const std::uint8_t> file)
{
    const auto s = sequence_of(file);
    if (!s || !s->elst)
        return 0;
    const auto elst = full_box(file, *s->elst, 8, 8);
    const auto track = timing_of(file, s->tkhd, true);
    if (!elst || !track || (elst->flags & 1) == 0 || track->duration == for_ever(track->wide))
        return 0;
    // One edit of the whole media, repeated: its plays are the track's duration over the edit's.
    const std::uint32_t edits = load_u32(file.data() + elst->fields, ByteOrder::big);
    const std::size_t entry = elst->version == 1 ? 20 : 12;
    if (edits != 1 || s->elst->end - elst->fields - 4 < entry)
        return 0;
    const std::uint8_t* first = file.data() + elst->fields + 4;
    const std::uint64_t segment = elst->version == 1 ? load_u64(first) : load_u32(first, ByteOrder::big);
    if (segment == 0)
        return 0;
    const std::uint64_t plays = (track->duration + segment / 2) / segment;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(plays, 1, UINT32_MAX));
}

std::vector<std::uint8_t> with_avif_sequence_plays(std::vector<std::uint8_t> file, std::uint32_t plays)
{
    const auto s = sequence_of(file);
    if (!s || s->elst)
        return file;
    const auto movie = timing_of(file, s->mvhd, false);
    const auto media = timing_of(file, s->mdhd, false);
    const auto track = timing_of(file, s->tkhd, true);
    if (!movie || !media || !track || movie->timescale == 0 || media->timescale == 0)
        return file;
    // The media's duration in the movie's timescale: one play.
    const std::uint64_t once =
        (media->duration * movie->timescale + media->timescale / 2) / media->timescale;
    if (once == 0 || once > UINT32_MAX || (plays != 0 && once > for_ever(track->wide) / (std::uint64_t{plays} + 1)))
        return file;
    // edts holding elst (version 0, flags 1: repeated), one edit of the
    // whole media from its start at rate 1.
    constexpr std::uint32_t elst_size = 8 + 4 + 4 + 12, edts_size = 8 + elst_size;
    std::uint8_t edts[edts_size] = {};
    store_u32(edts, edts_size);
    std::memcpy(edts + 4, "edts", 4);
    store_u32(edts + 8, elst_size);
    std::memcpy(edts + 12, "elst", 4);
    store_u32(edts + 16, 1);  // version 0, flags 1
    store_u32(edts + 20, 1);  // one edit
    store_u32(edts + 24, static_cast<std::uint32_t>(once));
    store_u32(edts + 28, 0);  // media time
    edts[32] = 0;
    edts[33] = 1;  // rate 1.0
    const std::size_t insert_at = s->tkhd.end;
    std::vector<std::uint8_t> moved = file;
    if (!move_offsets(moved, *s, insert_at, edts_size))
        return file;
    // The track, and the movie of it, last as long as all plays, or for ever.
    for (const Timing& timing : {*track, *movie}) {
        const std::uint64_t duration = plays == 0 ? for_ever(timing.wide) : once * plays;
        if (timing.wide)
            store_u64(moved.data() + timing.duration_at, duration);
        else if (duration <= UINT32_MAX)
            store_u32(moved.data() + timing.duration_at, static_cast<std::uint32_t>(duration));
        else
            return file;
    }
    for (const Box& box : {s->moov, s->trak}) {
        const std::uint32_t size = load_u32(moved.data() + box.at, ByteOrder::big);
        if (size > UINT32_MAX - edts_size)
            return file;
        store_u32(moved.data() + box.at, size + edts_size);
    }
    moved.insert(moved.begin() + static_cast<std::ptrdiff_t>(insert_at), edts, edts + edts_size);
    return moved;
}

}  // namespace fv
