#include "png/png_image.h"

#include "engine/halftone_stretch.h"
#include "platform/file_io.h"

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <stdexcept>
#include <strings.h>

namespace fv {

namespace {

constexpr double screen_gamma_value = 2.2;
// What libpng assumes for a file without gAMA; with 2.2 the product is 1.
constexpr double default_file_gamma = 0.45455;
// Deflate turns one byte into at most 1032 (a 258-byte match in two bits).
constexpr std::size_t max_deflate_ratio = 1032;

// The first failure of a libpng call. Fixed storage: the error path must
// neither allocate nor leave anything to destroy when it jumps.
struct FailureText {
    std::array<char, 256> text{};
    bool set = false;

    void store(const char* message) noexcept
    {
        if (set)
            return;
        set = true;
        std::snprintf(text.data(), text.size(), "%s", message != nullptr ? message : "libpng error");
    }
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message)
{
    static_cast<FailureText*>(png_get_error_ptr(png))->store(message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

enum class Direction { read, write };

// libpng's structure and info structure for one read or write, destroyed
// together on every way out.
template <Direction direction>
class PngStructs {
public:
    explicit PngStructs(FailureText& failure)
        : png_(direction == Direction::read
                   ? png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning)
                   : png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning))
    {
        if (png_ != nullptr)
            info_ = png_create_info_struct(png_);
    }
    ~PngStructs()
    {
        if (png_ == nullptr)
            return;
        png_infopp info = info_ != nullptr ? &info_ : nullptr;
        if constexpr (direction == Direction::read)
            png_destroy_read_struct(&png_, info, nullptr);
        else
            png_destroy_write_struct(&png_, info);
    }
    PngStructs(const PngStructs&) = delete;
    PngStructs& operator=(const PngStructs&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// Runs one read or write step with fresh libpng structures and raises
// libpng's failure once they are destroyed. step returns false after a
// failure has jumped back to it.
template <Direction direction, class Step>
void run_with_structs(FailureText& failure, Step&& step)
{
    bool done = false;
    {
        PngStructs<direction> structs(failure);
        if (structs.png() == nullptr)
            throw PngError(direction == Direction::read ? png_no_read_struct_text : png_no_write_struct_text);
        if (structs.info() == nullptr)
            throw PngError(png_no_info_struct_text);
        done = step(structs.png(), structs.info());
    }
    if (!done)
        throw PngError(failure.text.data());
}

// Pixels between the raster's blue, green, red and PNG's red, green, blue.
void swap_red_blue(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels)
{
    for (std::size_t c = 0; c < pixels; ++c, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

// Days since 30 December 1899 with the time of day as fraction, or 0 when
// the fields name no real moment.
double encode_date_time(const png_time& time)
{
    using namespace std::chrono;
    const year_month_day date{year{time.year}, month{time.month}, day{time.day}};
    if (time.year < 1 || time.year > 9999 || !date.ok() || time.hour > 23 || time.minute > 59 || time.second > 59)
        return 0;
    const auto days_since_epoch = (sys_days{date} - sys_days{year{1899} / December / 30}).count();
    const double fraction = (time.hour * 3600.0 + time.minute * 60.0 + time.second) / 86400.0;
    // Before the epoch the day counts down while the time of day still counts up.
    return days_since_epoch >= 0 ? static_cast<double>(days_since_epoch) + fraction
                                 : static_cast<double>(days_since_epoch) - fraction;
}

// The keyword of XMP in an iTXt chunk.
constexpr const char* xmp_keyword = "XML:com.adobe.xmp";
// Metadata larger than this is left out rather than written.
constexpr std::size_t png_max_metadata = std::size_t{1} << 24;

// What libpng accepts as a keyword: 1 to 79 printable Latin-1 characters,
// without leading, trailing or double spaces.
bool valid_keyword(const std::string& key)
{
    if (key.empty() || key.size() > 79 || key.front() == ' ' || key.back() == ' ' || key.find("  ") != std::string::npos)
        return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 32 && u <= 126) || u >= 161;
    });
}

bool blank(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

int samples_per_pixel(int colour_type)
{
    switch (colour_type) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// libpng only warns when a chunk is longer than its limits and then allocates
// for it anyway, so a chunk header promising more than the file holds would
// cost a huge allocation before the short read fails. Every chunk before the
// image data must fit in the file. From the first IDAT on, a file that ends
// early is read as far as it goes: image data is streamed, with nothing
// allocated for its length, and any other chunk cut off (or claiming more
// than the file holds) ends the part of the file that libpng is shown.
std::size_t readable_length(std::span<const std::uint8_t> file)
{
    std::size_t at = 8;
    bool image_data = false;
    while (at <= file.size() && file.size() - at >= 8) {
        const std::uint8_t* header = file.data() + at;
        const std::size_t length = (std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) |
                                   (std::size_t{header[2]} << 8) | header[3];
        const bool idat = std::memcmp(header + 4, "IDAT", 4) == 0;
        image_data = image_data || idat;
        // Data and checksum must follow the 8 header bytes.
        if (length > file.size() - at - 8 || file.size() - at - 8 - length < 4) {
            if (!image_data)
                throw Error(stream_read_error_text);
            return idat ? file.size() : at;
        }
        if (std::memcmp(header + 4, "IEND", 4) == 0)
            break;
        at += 12 + length;
    }
    return file.size();
}

// Pixels a cut-off file does not hold: white, opaque (alpha is inverted).
void fill_white(std::uint8_t* row, std::size_t bytes, int channels)
{
    std::memset(row, 0xFF, bytes);
    if (channels == 2 || channels == 4) {
        for (std::size_t alpha = static_cast<std::size_t>(channels) - 1; alpha < bytes; alpha += channels)
            row[alpha] = 0;
    }
}

}  // namespace

// Everything that runs under libpng's setjmp lives here. The guarded
// functions hold no objects with destructors, and the C++ work they call
// returns before the next libpng call, so a jump skips nothing to destroy.
// Rows of a file that is not interlaced on their way into a stretch.
struct TPngImage::Streaming {
    const TargetSizer& size_for;
    TBitmap& target;
    std::optional<RowStretch> stretch;
    std::vector<std::uint8_t> row;  // one row as libpng hands it over

    bool started() const noexcept { return stretch.has_value(); }

    void start(const TPngImage& image)
    {
        const TargetSize size = size_for(static_cast<std::int32_t>(image.width_), static_cast<std::int32_t>(image.height_));
        target.allocate(PixelFormat::bits24, size.width, size.height);
        stretch.emplace(static_cast<std::int32_t>(image.width_), static_cast<std::int32_t>(image.height_), target);
        row.resize(image.row_bytes_);
    }

    // Rows the file does not hold are white, as in a raster that grew.
    void add(const TPngImage& image, const std::uint8_t* in) noexcept
    {
        std::uint8_t* out = stretch->next_row();
        std::memset(out, 0xFF, static_cast<std::size_t>(image.width_) * 3);
        if (in != nullptr)
            image.RowToBgr(in, out);
        stretch->add_row(out);
    }
};

struct TPngImage::Reader {
    struct Context {
        std::span<const std::uint8_t> file;
        std::size_t position = 0;
        FailureText failure;
        PixelBudget* budget = nullptr;
        Streaming* streaming = nullptr;
        bool ran_out = false;     // the file ended before libpng was done
        std::uint32_t rows_done = 0;

        // The budget's refusal becomes the read's failure text.
        bool admitted(png_uint_32 width, png_uint_32 height) noexcept
        {
            try {
                budget->reserve(width, height);
                return true;
            } catch (const std::exception& error) {
                failure.store(error.what());
            } catch (...) {
                failure.store(png_not_valid_text);
            }
            return false;
        }
    };

    static void read_data(png_structp png, png_bytep data, std::size_t length)
    {
        auto* context = static_cast<Context*>(png_get_io_ptr(png));
        if (length > context->file.size() - context->position) {
            context->ran_out = true;
            png_error(png, stream_read_error_text);
        }
        std::memcpy(data, context->file.data() + context->position, length);
        context->position += length;
    }

    // Each step sets its own jump target; between them only C++ work runs.
    static bool read(TPngImage& image, png_structp png, png_infop info, Context& context)
    {
        if (!read_header(image, png, info, context))
            return false;
        Streaming* streaming = context.streaming;
        if (streaming != nullptr && image.pass_count_ <= 1 && image.channels_ >= 3) {
            image.pixels_.reset();
            image.rows_.clear();
            streaming->start(image);
            switch (stream_rows(image, png, context)) {
            case Rows::failed: return false;
            case Rows::cut_short:
                for (std::uint32_t y = context.rows_done; y < image.height_; ++y)
                    streaming->add(image, nullptr);
                return true;
            case Rows::all: break;
            }
            return read_end(image, png, info) || context.ran_out;
        }
        image.AllocateRows();
        if (image.pixels_ == nullptr)
            return read_end(image, png, info);
        // Adam7 passes fill in pixels of rows already read: a cut between
        // them must leave the missing ones white too.
        if (image.pass_count_ > 1)
            fill_white_rows(image, 0);
        switch (read_rows(image, png, context)) {
        case Rows::failed: return false;
        case Rows::cut_short: fill_white_rows(image, image.pass_count_ > 1 ? image.height_ : context.rows_done); return true;
        case Rows::all: break;
        }
        // Only trailing chunks are missing from a file cut after its image data.
        return read_end(image, png, info) || context.ran_out;
    }

    static void fill_white_rows(TPngImage& image, std::uint32_t from)
    {
        for (std::uint32_t y = from; y < image.height_; ++y)
            fill_white(image.rows_[y], image.row_bytes_, image.channels_);
    }

    enum class Rows { all, cut_short, failed };

    static Rows read_rows(TPngImage& image, png_structp png, Context& context)
    {
        if (setjmp(png_jmpbuf(png)) != 0)
            return context.ran_out ? Rows::cut_short : Rows::failed;
        const int passes = std::max(image.pass_count_, 1);
        for (int pass = 0; pass < passes; ++pass) {
            for (std::uint32_t y = 0; y < image.height_; ++y) {
                png_read_row(png, image.rows_[y], nullptr);
                if (pass == 0)
                    context.rows_done = y + 1;
            }
        }
        return Rows::all;
    }

    static Rows stream_rows(TPngImage& image, png_structp png, Context& context)
    {
        if (setjmp(png_jmpbuf(png)) != 0)
            return context.ran_out ? Rows::cut_short : Rows::failed;
        for (std::uint32_t y = 0; y < image.height_; ++y) {
            png_read_row(png, context.streaming->row.data(), nullptr);
            context.streaming->add(image, context.streaming->row.data());
            context.rows_done = y + 1;
        }
        return Rows::all;
    }

    static bool read_end(TPngImage& image, png_structp png, png_infop info)
    {
        if (setjmp(png_jmpbuf(png)) != 0)
            return false;
        png_read_end(png, info);
        take_time(image, png, info);
        take_metadata(image, png, info);
        return true;
    }

    static bool read_header(TPngImage& image, png_structp png, png_infop info, Context& context)
    {
        if (setjmp(png_jmpbuf(png)) != 0)
            return false;

        png_set_read_fn(png, &context, read_data);
        png_set_sig_bytes(png, 4);
        png_set_user_limits(png, TBitmap::max_side, TBitmap::max_side);
        png_read_info(png, info);

        take_texts(image, png, info);
        png_get_IHDR(png, info, &image.width_, &image.height_, &image.bit_depth_, &image.colour_type_,
                     &image.interlace_method_, &image.compression_method_, &image.filter_method_);
        check_backed(image, context.file.size());
        if (!context.admitted(image.width_, image.height_))
            png_error(png, nullptr);
        take_background(image, png, info);
        image.has_background_ = png_get_valid(png, info, PNG_INFO_bKGD) != 0;

        const int colour_type = image.colour_type_;
        const int bit_depth = image.bit_depth_;
        image.palette_count_ = 0;
        if (colour_type == PNG_COLOR_TYPE_PALETTE) {
            if (image.expand_)
                png_set_palette_to_rgb(png);
            else if (bit_depth == 8)
                take_palette(image, png, info);
        }
        if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
            png_set_tRNS_to_alpha(png);
        if (image.expand_ && (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA))
            png_set_gray_to_rgb(png);

        image.screen_gamma_ = screen_gamma_value;
        image.file_gamma_ = 0;
        if (png_get_gAMA(png, info, &image.file_gamma_) != 0) {
            png_set_gamma(png, screen_gamma_value, image.file_gamma_);
        } else {
            image.file_gamma_ = 0;
            png_set_gamma(png, screen_gamma_value, default_file_gamma);
        }
        // Decoded alpha counts transparency: 0 is opaque.
        png_set_invert_alpha(png);
        if (bit_depth < 8)
            png_set_packing(png);
        if (bit_depth == 16)
            png_set_strip_16(png);
        image.pass_count_ = 0;
        if (image.interlace_method_ == PNG_INTERLACE_ADAM7)
            image.pass_count_ = png_set_interlace_handling(png);

        png_read_update_info(png, info);
        image.row_bytes_ = png_get_rowbytes(png, info);
        image.channels_ = png_get_channels(png, info);
        return true;
    }

    // The image must be backed by the file: deflate cannot make more than
    // max_deflate_ratio bytes of one, so a header promising more is refused
    // before libpng or we allocate rows for it.
    static void check_backed(const TPngImage& image, std::size_t file_size)
    {
        const std::size_t bits_per_pixel =
            static_cast<std::size_t>(samples_per_pixel(image.colour_type_)) * static_cast<std::size_t>(image.bit_depth_);
        std::size_t pixels = 0;
        std::size_t bits = 0;
        std::size_t limit = 0;
        if (__builtin_mul_overflow(static_cast<std::size_t>(image.width_), static_cast<std::size_t>(image.height_),
                                   &pixels) ||
            __builtin_mul_overflow(pixels, bits_per_pixel, &bits))
            throw PngError(png_image_too_large_text);
        if (__builtin_mul_overflow(file_size, max_deflate_ratio, &limit))
            limit = std::numeric_limits<std::size_t>::max();
        if (bits / 8 > limit)
            throw PngError(png_data_too_short_text);
    }

    static void take_texts(TPngImage& image, png_structp png, png_infop info)
    {
        png_textp texts = nullptr;
        const int count = png_get_text(png, info, &texts, nullptr);
        image.text_list_.clear();
        for (int i = 0; i < count; ++i) {
            const char* key = texts[i].key != nullptr ? texts[i].key : "";
            const char* text = texts[i].text != nullptr ? texts[i].text : "";
            image.text_list_.push_back(std::string(key) + "=" + text);
            if (::strcasecmp(key, "Title") == 0)
                image.title_ = text;
            else if (::strcasecmp(key, "Author") == 0)
                image.author_ = text;
            else if (::strcasecmp(key, "Description") == 0)
                image.description_ = text;
        }
    }

    static void take_background(TPngImage& image, png_structp png, png_infop info)
    {
        image.background_colour_ = 0;
        png_color_16p background = nullptr;
        if (png_get_bKGD(png, info, &background) == 0 || background == nullptr)
            return;
        std::uint32_t red = 0, green = 0, blue = 0;
        if (image.bit_depth_ == 16) {
            red = background->red >> 8;
            green = background->green >> 8;
            blue = background->blue >> 8;
        } else if (image.colour_type_ != PNG_COLOR_TYPE_GRAY || image.bit_depth_ == 8) {
            red = background->red & 0xFFu;
            green = background->green & 0xFFu;
            blue = background->blue & 0xFFu;
        } else {
            const std::uint32_t gray = background->gray;
            const std::uint32_t level = image.bit_depth_ == 1 ? (gray != 0 ? 255u : 0u)
                                        : image.bit_depth_ == 2 ? gray * 85u
                                                                : gray * 17u;
            red = green = blue = std::min(level, 255u);
        }
        image.background_colour_ = red | (green << 8) | (blue << 16);
    }

    static void take_palette(TPngImage& image, png_structp png, png_infop info)
    {
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) == 0 || palette == nullptr)
            return;
        const auto kept = static_cast<std::size_t>(std::clamp(count, 0, 256));
        for (std::size_t i = 0; i < kept; ++i)
            image.palette_[i] = {palette[i].red, palette[i].green, palette[i].blue};
        image.palette_count_ = kept;
    }

    static void take_metadata(TPngImage& image, png_structp png, png_infop info)
    {
        PhotoMetadata& metadata = image.metadata_;
        metadata = {};
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 profile_length = 0;
        if (png_get_iCCP(png, info, &name, &compression, &profile, &profile_length) != 0 && profile != nullptr) {
            metadata.icc_profile.assign(profile, profile + profile_length);
            metadata.icc_name = name != nullptr ? name : "";
        }
        int intent = 0;
        if (png_get_sRGB(png, info, &intent) != 0)
            metadata.srgb_intent = intent;
        png_bytep exif = nullptr;
        png_uint_32 exif_length = 0;
        if (png_get_eXIf_1(png, info, &exif_length, &exif) != 0 && exif != nullptr)
            metadata.exif.assign(exif, exif + exif_length);

        png_textp texts = nullptr;
        const int count = png_get_text(png, info, &texts, nullptr);
        for (int i = 0; i < count; ++i) {
            const png_text& text = texts[i];
            if (text.key == nullptr || text.text == nullptr)
                continue;
            const bool utf8 = text.compression >= PNG_ITXT_COMPRESSION_NONE;
            std::string value(text.text, utf8 ? text.itxt_length : text.text_length);
            if (utf8 && metadata.xmp.empty() && std::strcmp(text.key, xmp_keyword) == 0)
                metadata.xmp = std::move(value);
            else
                metadata.texts.push_back({text.key, std::move(value), utf8});
        }
    }

    static void take_time(TPngImage& image, png_structp png, png_infop info)
    {
        image.modification_time_ = 0;
        png_timep time = nullptr;
        if (png_get_tIME(png, info, &time) != 0 && time != nullptr)
            image.modification_time_ = encode_date_time(*time);
    }
};

struct TPngImage::Writer {
    struct Context {
        ByteSink* sink = nullptr;
        FailureText failure;

        bool put(std::span<const std::uint8_t> bytes) noexcept
        {
            try {
                sink->write(bytes);
                return true;
            } catch (const std::exception& error) {
                failure.store(error.what());
            } catch (...) {
                failure.store(stream_write_error_text);
            }
            return false;
        }
    };

    static void write_data(png_structp png, png_bytep data, std::size_t length)
    {
        auto* context = static_cast<Context*>(png_get_io_ptr(png));
        if (length > png_max_write_request) {
            char message[96];
            std::snprintf(message, sizeof message, "%s%zu", png_buffer_override_text, length);
            png_error(png, message);
        }
        // The failure text is stored already; png_error only jumps.
        if (!context->put({data, length}))
            png_error(png, context->failure.text.data());
    }

    static void flush_data(png_structp) {}

    static bool write(TPngImage& image, png_structp png, png_infop info, Context& context)
    {
        if (setjmp(png_jmpbuf(png)) != 0)
            return false;

        png_set_write_fn(png, &context, write_data, flush_data);
        png_set_compression_level(png, image.compression_level_);
        png_set_IHDR(png, info, image.width_, image.height_, image.bit_depth_, image.colour_type_,
                     image.interlace_method_, image.compression_method_, image.filter_method_);
        if (image.colour_type_ == PNG_COLOR_TYPE_PALETTE) {
            png_color palette[256];
            for (std::size_t i = 0; i < image.palette_count_; ++i)
                palette[i] = {image.palette_[i].red, image.palette_[i].green, image.palette_[i].blue};
            png_set_PLTE(png, info, palette, static_cast<int>(image.palette_count_));
        }
        add_text(png, info, "Author", image.author_);
        add_text(png, info, "Description", image.description_);
        add_text(png, info, "Software", image.software_);
        add_text(png, info, "Title", image.title_);
        if (image.metadata_ != PhotoMetadata{})
            add_metadata(png, info, image.metadata_);
        png_write_info(png, info);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, image.filter_set_);

        if (image.pixels_ != nullptr) {
            if (image.bit_depth_ == 16)
                png_set_swap(png);
            png_write_image(png, image.rows_.data());
            png_time stamp = local_time_now();
            png_set_tIME(png, info, &stamp);
            png_write_end(png, info);
        }
        return true;
    }

    static void add_text(png_structp png, png_infop info, const char* key, const std::string& text)
    {
        if (blank(text))
            return;
        png_text entry{};
        entry.compression = PNG_TEXT_COMPRESSION_NONE;
        entry.key = const_cast<char*>(key);
        entry.text = const_cast<char*>(text.c_str());
        entry.text_length = text.size();
        png_set_text(png, info, &entry, 1);
    }

    static void add_metadata(png_structp png, png_infop info, const PhotoMetadata& metadata)
    {
        // A chunk libpng finds fault with is left out rather than failing the picture.
        png_set_benign_errors(png, 1);
        if (!metadata.icc_profile.empty() && metadata.icc_profile.size() <= png_max_metadata) {
            const char* name = valid_keyword(metadata.icc_name) ? metadata.icc_name.c_str() : "ICC profile";
            png_set_iCCP(png, info, name, PNG_COMPRESSION_TYPE_BASE, metadata.icc_profile.data(),
                         static_cast<png_uint_32>(metadata.icc_profile.size()));
        } else if (metadata.srgb_intent) {
            png_set_sRGB(png, info, *metadata.srgb_intent);
        }
        if (!metadata.exif.empty() && metadata.exif.size() <= png_max_metadata)
            png_set_eXIf_1(png, info, static_cast<png_uint_32>(metadata.exif.size()),
                           const_cast<png_bytep>(metadata.exif.data()));
        if (!metadata.xmp.empty())
            add_any_text(png, info, xmp_keyword, metadata.xmp, true);
        for (const PhotoText& text : metadata.texts) {
            if (valid_keyword(text.key))
                add_any_text(png, info, text.key.c_str(), text.text, text.utf8);
        }
    }

    // Texts longer than one write request go compressed: libpng hands an
    // uncompressed text to the write function in one piece.
    static void add_any_text(png_structp png, png_infop info, const char* key, const std::string& text, bool utf8)
    {
        if (text.size() > png_max_metadata)
            return;
        const bool compress = text.size() + 80 > png_max_write_request;
        png_text entry{};
        entry.compression = utf8 ? (compress ? PNG_ITXT_COMPRESSION_zTXt : PNG_ITXT_COMPRESSION_NONE)
                                 : (compress ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE);
        entry.key = const_cast<char*>(key);
        entry.text = const_cast<char*>(text.c_str());
        entry.text_length = utf8 ? 0 : text.size();
        entry.itxt_length = utf8 ? text.size() : 0;
        png_set_text(png, info, &entry, 1);
    }

    static png_time local_time_now()
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        png_time stamp{};
        stamp.year = static_cast<png_uint_16>(local.tm_year + 1900);
        stamp.month = static_cast<png_byte>(local.tm_mon + 1);
        stamp.day = static_cast<png_byte>(local.tm_mday);
        stamp.hour = static_cast<png_byte>(local.tm_hour);
        stamp.minute = static_cast<png_byte>(local.tm_min);
        stamp.second = static_cast<png_byte>(local.tm_sec);
        return stamp;
    }
};

void TPngImage::AllocateRows()
{
    pixels_.reset();
    rows_.clear();
    if (height_ == 0 || row_bytes_ == 0)
        return;
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(height_), row_bytes_, &bytes) ||
        bytes > TBitmap::max_pixel_bytes)
        throw PngError(png_image_too_large_text);
    pixels_ = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
    rows_.resize(height_);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i] = pixels_.get() + i * row_bytes_;
}

void TPngImage::LoadPngFile(const std::string& path, PixelBudget& budget)
{
    LoadPngStream(read_whole_file(path), budget);
}

void TPngImage::LoadPngStream(std::span<const std::uint8_t> file, PixelBudget& budget)
{
    Load(file, budget, nullptr);
}

void TPngImage::StretchPngStream(std::span<const std::uint8_t> file, PixelBudget& budget, const TargetSizer& size_for,
                                 TBitmap& target)
{
    Streaming streaming{size_for, target, {}, {}};
    Load(file, budget, &streaming);
    if (streaming.started())
        return;
    // Interlaced or gray rows: the whole picture first, as the run reads any other.
    TBitmap whole;
    CopyToRaster(whole, 0, 0);
    stretch_to_size(whole, size_for, target);
}

void TPngImage::Load(std::span<const std::uint8_t> file, PixelBudget& budget, Streaming* streaming)
{
    if (file.size() < 4)
        throw Error(stream_read_error_text);
    if (png_sig_cmp(file.data(), 0, 4) != 0)
        throw PngError(png_not_valid_text);
    file = file.first(readable_length(file));

    Reader::Context context{file, 4, {}, &budget, streaming};
    run_with_structs<Direction::read>(
        context.failure, [&](png_structp png, png_infop info) { return Reader::read(*this, png, info, context); });
}

void TPngImage::CopyToRaster(TBitmap& raster, std::int32_t x, std::int32_t y) const
{
    constexpr std::int64_t int_max = std::numeric_limits<std::int32_t>::max();
    if (x < 0 || y < 0)
        throw std::invalid_argument("CopyToRaster: negative position");
    const std::int64_t bottom = static_cast<std::int64_t>(y) + height_;
    const std::int64_t right = static_cast<std::int64_t>(x) + width_;
    if (height_ > int_max || bottom > int_max)
        throw PngError(png_image_too_high_text);
    if (width_ > int_max || right > int_max)
        throw PngError(png_image_too_wide_text);

    const PixelFormat format = channels_ == 1 ? PixelFormat::bits8
                               : channels_ == 2 ? PixelFormat::bits16
                                                : PixelFormat::bits24;
    // An empty raster takes its format first: growing then converting would
    // give the same white, only slower.
    if (raster.empty())
        raster.set_pixel_format(format);
    // One resize for both sides: the same pixels as growing the height, then
    // the width, without a passing raster that has rows but no columns.
    raster.set_size(std::max(raster.width(), static_cast<std::int32_t>(right)),
                    std::max(raster.height(), static_cast<std::int32_t>(bottom)));
    raster.set_pixel_format(format);
    if (channels_ == 1 && palette_count_ > 0) {
        std::vector<ColourEntry> table;
        for (std::size_t i = 0; i < palette_count_; ++i)
            table.push_back({palette_[i].blue, palette_[i].green, palette_[i].red, 0});
        raster.set_colour_table(std::move(table));
    }
    raster.set_transparent(has_background_);
    if (pixels_ == nullptr)
        return;

    const auto columns = static_cast<std::size_t>(width_);
    const auto samples = static_cast<std::size_t>(channels_);
    if (channels_ == 1 || channels_ == 2) {
        for (std::uint32_t r = 0; r < height_; ++r)
            std::memcpy(raster.row(y + static_cast<std::int32_t>(r)) + samples * static_cast<std::size_t>(x), rows_[r],
                        columns * samples);
        return;
    }
    for (std::uint32_t r = 0; r < height_; ++r)
        RowToBgr(rows_[r], raster.row(y + static_cast<std::int32_t>(r)) + 3 * static_cast<std::size_t>(x));
}

void TPngImage::RowToBgr(const std::uint8_t* in, std::uint8_t* out) const noexcept
{
    const auto columns = static_cast<std::size_t>(width_);
    if (channels_ == 3) {
        swap_red_blue(in, out, columns);
        return;
    }
    // With alpha: a is the inverted alpha, so 0 is opaque and 255 fully
    // transparent; between them the pixel is laid over what out holds.
    const auto samples = static_cast<std::size_t>(channels_);
    const auto back_red = static_cast<std::uint8_t>(background_colour_);
    const auto back_green = static_cast<std::uint8_t>(background_colour_ >> 8);
    const auto back_blue = static_cast<std::uint8_t>(background_colour_ >> 16);
    for (std::size_t c = 0; c < columns; ++c, in += samples, out += 3) {
        const unsigned a = in[3];
        if (a == 0) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        } else if (a == 255) {
            out[0] = back_blue;
            out[1] = back_green;
            out[2] = back_red;
        } else {
            out[0] = static_cast<std::uint8_t>((a * out[0] + (255 - a) * in[2]) / 255);
            out[1] = static_cast<std::uint8_t>((a * out[1] + (255 - a) * in[1]) / 255);
            out[2] = static_cast<std::uint8_t>((a * out[2] + (255 - a) * in[0]) / 255);
        }
    }
}

void TPngImage::TakeFromRaster(const TBitmap& raster)
{
    palette_count_ = 0;
    metadata_ = {};
    switch (raster.pixel_format()) {
    case PixelFormat::bits8: {
        colour_type_ = PNG_COLOR_TYPE_GRAY;
        channels_ = 1;
        const auto& table = raster.colour_table();
        palette_count_ = std::min<std::size_t>(table.size(), palette_.size());
        bool gray_ramp = true;
        for (std::size_t i = 0; i < palette_count_; ++i) {
            palette_[i] = {table[i].red, table[i].green, table[i].blue};
            gray_ramp = gray_ramp && table[i].red == i && table[i].green == i && table[i].blue == i;
        }
        if (!gray_ramp)
            colour_type_ = PNG_COLOR_TYPE_PALETTE;
        break;
    }
    case PixelFormat::bits24:
        colour_type_ = PNG_COLOR_TYPE_RGB;
        channels_ = 3;
        break;
    default:
        throw PngError(png_unsupported_format_text);
    }
    // libpng refuses a zero side in IHDR; say so before a file is created.
    if (raster.empty())
        throw PngError(png_empty_image_text);

    width_ = static_cast<std::uint32_t>(raster.width());
    height_ = static_cast<std::uint32_t>(raster.height());
    bit_depth_ = 8;
    row_bytes_ = static_cast<std::size_t>(width_) * static_cast<std::size_t>(channels_);
    AllocateRows();

    for (std::uint32_t r = 0; r < height_; ++r) {
        const std::uint8_t* in = raster.row(static_cast<std::int32_t>(r));
        if (channels_ == 1)
            std::memcpy(rows_[r], in, width_);
        else
            swap_red_blue(in, rows_[r], width_);
    }
}

void TPngImage::SavePngFile(const std::string& path) { write_file_atomically(path, SavePngBytes()); }

std::vector<std::uint8_t> TPngImage::SavePngBytes()
{
    ByteSink sink;
    SavePngStream(sink);
    return sink.take();
}

void TPngImage::SavePngStream(ByteSink& sink)
{
    Writer::Context context{&sink, {}};
    run_with_structs<Direction::write>(
        context.failure, [&](png_structp png, png_infop info) { return Writer::write(*this, png, info, context); });
}

}  // namespace fv
