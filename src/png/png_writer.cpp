/*
 * Encodes one picture as a PNG and streams it into a byte sink through libpng's callbacks.
 * write_png sets the header chunks, writes them, then the rows and the closing chunks, all in one
 * guarded step. When the sink fails, the error is stored in the shared Failure, libpng abandons
 * the step, and write_png throws the stored error after the guarded call has returned.
 */
#include "png/png_writer.h"

#include "png/png_library.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>

namespace fv {

namespace {

// Where libpng's output goes; failures of the sink end the write.
struct Output {
    ByteSink* sink = nullptr;

    static void write(png_structp png, png_bytep data, std::size_t length)
    {
        if (length > png_max_write_request) {
            char message[96];
            std::snprintf(message, sizeof message, "Buffer override: needed %zu", length);
            png_library::fail(png, PngFailure::buffer_override, message);
        }
        png_library::Failure& failure = png_library::failure_of(png);
        // put has returned and its handler has ended before png_error jumps out; jumping from
        // inside the catch would skip the exception's cleanup.
        if (!put(static_cast<Output*>(png_get_io_ptr(png))->sink, {data, length}, failure))
            png_error(png, failure.text.data());
    }

    static void flush(png_structp) {}

    // No exception may cross libpng: a failure is stored while it is alive.
    static bool put(ByteSink* sink, std::span<const std::uint8_t> bytes, png_library::Failure& failure) noexcept
    {
        try {
            sink->write(bytes);
            return true;
        } catch (const Error& error) {
            failure.store(error.cause(), error.what());
        } catch (const std::exception& error) {
            failure.store(IoFailure::stream_write, error.what());
        } catch (...) {
            failure.store(IoFailure::stream_write, stream_write_error_text);
        }
        return false;
    }
};

// True for empty text too. Without the cast, bytes from 0x80 up would be negative where char is
// signed, and accented text could count as blank.
bool blank(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

png_time local_time_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    png_time stamp{};
    // std::tm counts years from 1900 and months from 0: tm_year 125 with tm_mon 0 becomes 2025 and
    // 1.
    stamp.year = static_cast<png_uint_16>(local.tm_year + 1900);
    stamp.month = static_cast<png_byte>(local.tm_mon + 1);
    stamp.day = static_cast<png_byte>(local.tm_mday);
    stamp.hour = static_cast<png_byte>(local.tm_hour);
    stamp.minute = static_cast<png_byte>(local.tm_min);
    stamp.second = static_cast<png_byte>(local.tm_sec);
    return stamp;
}

void set_plain_text(png_structp png, png_infop info, const PngText& text)
{
    if (blank(text.text))
        return;
    png_text entry{};
    entry.compression = PNG_TEXT_COMPRESSION_NONE;
    // png_set_text copies key and text, so these pointers need to last only for the call.
    entry.key = const_cast<char*>(text.key.c_str());
    entry.text = const_cast<char*>(text.text.c_str());
    entry.text_length = text.text.size();
    png_set_text(png, info, &entry, 1);
}

}  // namespace

void write_png(const PngWriteRequest& request, ByteSink& sink)
{
    png_library::Failure failure;
    png_library::Structs<png_library::Direction::write> structs(failure);
    png_structp png = structs.png();
    png_infop info = structs.info();
    Output output{&sink};

    auto step = [&] {
        png_set_write_fn(png, &output, Output::write, Output::flush);
        png_set_compression_level(png, request.compression_level);
        png_set_IHDR(png, info, request.width, request.height, request.bit_depth, request.colour_type,
                     request.interlace_method, request.compression_method, request.filter_method);
        if (request.colour_type == PNG_COLOR_TYPE_PALETTE)
            png_set_PLTE(png, info, request.palette.data(), static_cast<int>(request.palette.size()));
        for (const PngText& text : request.texts)
            set_plain_text(png, info, text);
        if (request.metadata != PhotoMetadata{})
            set_metadata(png, info, request.metadata);
        png_write_info(png, info);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, request.filter_set);
        // png_write_end fails when no image data was written, so a request without rows stops
        // here, with neither tIME nor an end chunk.
        if (request.rows.empty())
            return;
        // PNG stores 16-bit samples high byte first. The swap has to follow png_write_info, which
        // sets the bit depth png_set_swap checks.
        if (request.bit_depth == 16)
            png_set_swap(png);
        // libpng reads one pointer per row, so rows must hold request.height of them.
        png_write_image(png, const_cast<png_bytepp>(request.rows.data()));
        png_time stamp = local_time_now();
        // Set only after png_write_info, the time is left for png_write_end to write.
        png_set_tIME(png, info, &stamp);
        png_write_end(png, info);
    };
    if (!png_library::guarded(png, step))
        throw failure.error();
}

}  // namespace fv
