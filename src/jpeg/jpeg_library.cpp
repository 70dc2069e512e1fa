#include "jpeg/jpeg_library.h"

#include <algorithm>
#include <cstring>

#include <jerror.h>

namespace fv::jpeg_library {

namespace {

[[noreturn]] void error_exit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings and trace messages are of no use to anyone here.
void emit_message(j_common_ptr, int) {}
void output_message(j_common_ptr) {}
void format_message(j_common_ptr, char* buffer) { buffer[0] = '\0'; }

void reset_error_mgr(j_common_ptr info)
{
    info->err->msg_code = 0;
    info->err->num_warnings = 0;
}

const JOCTET fake_eoi[2] = {0xFF, JPEG_EOI};

void init_source(j_decompress_ptr) {}

boolean fill_input_buffer(j_decompress_ptr info)
{
    auto* src = reinterpret_cast<MemorySource*>(info->src);
    if (src->position < src->size) {
        const std::size_t count = std::min(block_size, src->size - src->position);
        src->pub.next_input_byte = src->data + src->position;
        src->pub.bytes_in_buffer = count;
        src->position += count;
        return TRUE;
    }
    if (src->position == 0)
        ERREXIT(info, JERR_INPUT_EMPTY);
    // A truncated file still decodes: libjpeg fills in what is missing.
    WARNMS(info, JWRN_JPEG_EOF);
    src->ran_out = true;
    src->pub.next_input_byte = fake_eoi;
    src->pub.bytes_in_buffer = sizeof fake_eoi;
    return TRUE;
}

void skip_input_data(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    auto* src = reinterpret_cast<MemorySource*>(info->src);
    auto remaining = static_cast<std::size_t>(count);
    while (remaining > src->pub.bytes_in_buffer) {
        remaining -= src->pub.bytes_in_buffer;
        fill_input_buffer(info);
    }
    src->pub.next_input_byte += remaining;
    src->pub.bytes_in_buffer -= remaining;
}

void term_source(j_decompress_ptr) {}

// How much of a cut-off file libjpeg should see: the file up to the start of
// a marker segment that the cut split. libjpeg fills in missing entropy-coded
// data, but a table or scan header that ends in the middle would fail the
// whole decode; without it the picture ends at the last complete scan.
std::size_t whole_segments_length(std::span<const std::uint8_t> file)
{
    const std::size_t size = file.size();
    const std::uint8_t* data = file.data();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return size;
    if (data[size - 2] == 0xFF && data[size - 1] == JPEG_EOI)
        return size;  // whole, the common case
    std::size_t at = 2;
    for (;;) {
        const auto* found = static_cast<const std::uint8_t*>(std::memchr(data + at, 0xFF, size - at));
        if (found == nullptr)
            return size;
        at = static_cast<std::size_t>(found - data);
        if (at + 1 >= size)
            return at;
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == JPEG_EOI)
            return size;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length follows
            at += 2;
            continue;
        }
        if (at + 4 > size)
            return at;
        const std::size_t segment = 2 + (std::size_t{data[at + 2]} << 8 | data[at + 3]);
        if (segment > size - at)
            return at;
        at += segment;
        if (marker != 0xDA)
            continue;
        // Entropy-coded data runs to the next marker; stuffed zeros and
        // restart markers belong to it.
        for (;;) {
            const auto* next = static_cast<const std::uint8_t*>(std::memchr(data + at, 0xFF, size - at));
            if (next == nullptr)
                return size;
            at = static_cast<std::size_t>(next - data);
            if (at + 1 >= size)
                return size;
            const std::uint8_t following = data[at + 1];
            if (following != 0 && !(following >= 0xD0 && following <= 0xD7))
                break;
            at += 2;
        }
    }
}

// False when memory ran out; the caller reports that through libjpeg.
bool append_block(MemoryDestination& dest, std::size_t count) noexcept
{
    try {
        dest.out->insert(dest.out->end(), dest.block.begin(), dest.block.begin() + static_cast<std::ptrdiff_t>(count));
        return true;
    } catch (...) {
        return false;
    }
}

void init_destination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<MemoryDestination*>(info->dest);
    dest->pub.next_output_byte = dest->block.data();
    dest->pub.free_in_buffer = dest->block.size();
}

boolean empty_output_buffer(j_compress_ptr info)
{
    // libjpeg calls this with the whole block full, whatever free_in_buffer says.
    auto* dest = reinterpret_cast<MemoryDestination*>(info->dest);
    if (!append_block(*dest, dest->block.size()))
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    init_destination(info);
    return TRUE;
}

void term_destination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<MemoryDestination*>(info->dest);
    if (!append_block(*dest, dest->block.size() - dest->pub.free_in_buffer))
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
}

}  // namespace

void init_error_manager(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = error_exit;
    err.pub.emit_message = emit_message;
    err.pub.output_message = output_message;
    err.pub.format_message = format_message;
    err.pub.reset_error_mgr = reset_error_mgr;
}

Decompressor::Decompressor(std::span<const std::uint8_t> bytes)
{
    source_.pub.init_source = init_source;
    source_.pub.fill_input_buffer = fill_input_buffer;
    source_.pub.skip_input_data = skip_input_data;
    source_.pub.resync_to_restart = jpeg_resync_to_restart;
    source_.pub.term_source = term_source;
    source_.data = bytes.data();
    source_.size = whole_segments_length(bytes);
    run([this] {
        jpeg_create_decompress(&info());
        use_block_arrays();
        info().src = &source_.pub;
    });
}

Compressor::Compressor(std::vector<std::uint8_t>& out)
{
    destination_.pub.init_destination = init_destination;
    destination_.pub.empty_output_buffer = empty_output_buffer;
    destination_.pub.term_destination = term_destination;
    destination_.out = &out;
    run([this] {
        jpeg_create_compress(&info());
        use_block_arrays();
        info().dest = &destination_.pub;
    });
}

}  // namespace fv::jpeg_library
