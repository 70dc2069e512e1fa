#include "png/apng_chunks.h"

#include "platform/byte_order.h"
#include "platform/errors.h"
#include "png/png_errors.h"

#include <array>
#include <cstring>

namespace fv {

namespace {

constexpr std::size_t signature_size = 8;
constexpr std::uint8_t png_signature[signature_size] = {137, 80, 78, 71, 13, 10, 26, 10};

constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

[[noreturn]] void damaged() { throw Error(PngFailure::damaged_animation); }

// One chunk as it lies in the file.
struct Chunk {
    std::span<const std::uint8_t> whole;  // length, type, data and checksum
    std::span<const std::uint8_t> data;

    bool is(const char* type) const noexcept { return std::memcmp(whole.data() + 4, type, 4) == 0; }
    bool checksum_holds() const noexcept
    {
        return png_crc(whole.subspan(4, 4 + data.size())) == load_u32(data.data() + data.size(), ByteOrder::big);
    }
};

std::uint32_t load_be(std::span<const std::uint8_t> data, std::size_t at) noexcept
{
    return load_u32(data.data() + at, ByteOrder::big);
}

bool is_shared(const Chunk& chunk)
{
    for (const char* type : {"PLTE", "tRNS", "gAMA", "cHRM", "sRGB", "iCCP", "sBIT"}) {
        if (chunk.is(type))
            return true;
    }
    return false;
}

ApngFrame frame_control(const Chunk& chunk, const ApngLayout& layout)
{
    if (chunk.data.size() != 26 || !chunk.checksum_holds())
        damaged();
    ApngFrame frame;
    frame.width = load_be(chunk.data, 4);
    frame.height = load_be(chunk.data, 8);
    frame.x = load_be(chunk.data, 12);
    frame.y = load_be(chunk.data, 16);
    frame.delay_numerator = load_u16(chunk.data.data() + 20, ByteOrder::big);
    frame.delay_denominator = load_u16(chunk.data.data() + 22, ByteOrder::big);
    const std::uint8_t dispose = chunk.data[24], blend = chunk.data[25];
    // Every rectangle lies within the canvas; 64 bits keep the sums exact.
    if (frame.width == 0 || frame.height == 0 || dispose > 2 || blend > 1 ||
        std::uint64_t{frame.x} + frame.width > layout.width || std::uint64_t{frame.y} + frame.height > layout.height)
        damaged();
    frame.dispose = static_cast<ApngDispose>(dispose);
    frame.blend = static_cast<ApngBlend>(blend);
    return frame;
}

}  // namespace

std::uint32_t png_crc(std::span<const std::uint8_t> bytes, std::uint32_t crc) noexcept
{
    crc = ~crc;
    for (const std::uint8_t byte : bytes)
        crc = crc_table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void append_chunk(std::vector<std::uint8_t>& out, const char type[4], std::span<const std::uint8_t> data)
{
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out, png_crc({out.data() + type_at, 4 + data.size()}));
}

std::optional<ApngLayout> scan_apng(std::span<const std::uint8_t> file)
{
    if (file.size() < signature_size || std::memcmp(file.data(), png_signature, signature_size) != 0)
        return std::nullopt;
    // The chunks one by one; a chunk that does not fit in the file ends the
    // walk, as a file cut short there.
    std::size_t at = signature_size;
    auto next = [&]() -> std::optional<Chunk> {
        if (file.size() - at < 12)
            return std::nullopt;
        const std::size_t length = load_u32(file.data() + at, ByteOrder::big);
        if (length > file.size() - at - 12)
            return std::nullopt;
        const Chunk chunk{file.subspan(at, 12 + length), file.subspan(at + 8, length)};
        at += 12 + length;
        return chunk;
    };

    // Before the image data: IHDR, acTL, the shared chunks and perhaps the
    // first frame's fcTL. Without acTL there the file is a still picture.
    ApngLayout layout;
    bool animated = false;
    bool misplaced = false;  // fdAT, or a second fcTL, before the image data
    std::optional<Chunk> first_control;
    std::optional<Chunk> chunk = next();
    if (!chunk || !chunk->is("IHDR") || chunk->data.size() != 13)
        return std::nullopt;
    layout.width = load_be(chunk->data, 0);
    layout.height = load_be(chunk->data, 4);
    layout.ihdr_rest = chunk->data.subspan(8);
    for (chunk = next(); chunk && !chunk->is("IDAT"); chunk = next()) {
        if (chunk->is("acTL")) {
            if (animated || chunk->data.size() != 8 || !chunk->checksum_holds())
                damaged();
            animated = true;
            layout.frame_count = load_be(chunk->data, 0);
            layout.plays = load_be(chunk->data, 4);
        } else if (chunk->is("fcTL")) {
            // Only the first frame's may come before the image data.
            misplaced = misplaced || first_control.has_value();
            first_control = chunk;
        } else if (chunk->is("fdAT")) {
            misplaced = true;
        } else if (is_shared(*chunk)) {
            layout.shared_chunks.push_back(chunk->whole);
        }
    }
    if (!animated)
        return std::nullopt;
    if (layout.frame_count == 0 || misplaced)
        damaged();

    std::uint32_t sequence = 0;
    std::optional<ApngFrame> first;
    if (first_control) {
        first = frame_control(*first_control, layout);
        if (load_be(first_control->data, 0) != 0)
            damaged();
    }
    if (first) {
        // The image data is the first frame: it has the picture's size.
        if (first->x != 0 || first->y != 0 || first->width != layout.width || first->height != layout.height)
            damaged();
        layout.default_image_is_first_frame = true;
        sequence = 1;
        for (; chunk && chunk->is("IDAT"); chunk = next())
            first->data.push_back(chunk->data);
    } else {
        while (chunk && chunk->is("IDAT"))
            chunk = next();
    }

    // After it: each frame's fcTL, then its fdAT chunks, sequence numbers
    // counting up from 0 over both. A frame is complete when the next
    // frame's fcTL or the end of the file's chunks follows its data.
    std::optional<ApngFrame> current = std::move(first);
    auto complete = [&] {
        if (!current)
            return;
        if (current->data.empty())
            damaged();
        layout.frames.push_back(std::move(*current));
        current.reset();
    };
    bool whole = false;
    for (; chunk; chunk = next()) {
        if (chunk->is("IEND")) {
            whole = true;
            break;
        }
        const bool control = chunk->is("fcTL");
        if (!control && !chunk->is("fdAT"))
            continue;
        if (chunk->data.size() < 4 || !chunk->checksum_holds() || load_be(chunk->data, 0) != sequence)
            damaged();
        ++sequence;
        if (control) {
            complete();
            if (layout.frames.size() >= layout.frame_count)
                damaged();
            current = frame_control(*chunk, layout);
        } else {
            if (!current)
                damaged();
            current->data.push_back(chunk->data.subspan(4));
        }
    }
    // A file cut in a frame's data keeps only the frames before it.
    if (whole)
        complete();
    if (whole && layout.frames.size() != layout.frame_count)
        damaged();
    return layout;
}

std::vector<std::uint8_t> frame_png(const ApngLayout& layout, const ApngFrame& frame)
{
    std::size_t size = signature_size + 25 + 12;
    for (const auto& chunk : layout.shared_chunks)
        size += chunk.size();
    for (const auto& piece : frame.data)
        size += 12 + piece.size();
    std::vector<std::uint8_t> png(png_signature, png_signature + signature_size);
    png.reserve(size);
    std::vector<std::uint8_t> ihdr;
    put_u32(ihdr, frame.width);
    put_u32(ihdr, frame.height);
    ihdr.insert(ihdr.end(), layout.ihdr_rest.begin(), layout.ihdr_rest.end());
    append_chunk(png, "IHDR", ihdr);
    for (const auto& chunk : layout.shared_chunks)
        png.insert(png.end(), chunk.begin(), chunk.end());
    for (const auto& piece : frame.data)
        append_chunk(png, "IDAT", piece);
    append_chunk(png, "IEND", {});
    return png;
}

}  // namespace fv
