/*
 * Moves metadata between libpng's info structure and PhotoMetadata. The read functions copy out
 * what libpng has parsed by the time of the call, so a later call may find more. For writing,
 * set_metadata filters the profile, EXIF, XMP and texts by size and keyword and passes each text
 * through set_text, which picks the chunk form.
 */
#include "png/png_metadata.h"

#include "png/png_writer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace fv {

namespace {

// The keyword of XMP in an iTXt chunk.
constexpr const char* xmp_keyword = "XML:com.adobe.xmp";
// Metadata larger than this is left out rather than written.
constexpr std::size_t max_metadata = std::size_t{1} << 24;

// What libpng accepts as a keyword: 1 to 79 printable Latin-1 characters,
// without leading, trailing or double spaces.
bool valid_keyword(const std::string& key)
{
    // The empty test stands first because front() and back() need at least one character.
    if (key.empty() || key.size() > 79 || key.front() == ' ' || key.back() == ' ' || key.find("  ") != std::string::npos)
        return false;
    // The cast matters where char is signed: the byte 0xE9 would be -23 and fail both ranges, but
    // as 233 it passes the second.
    return std::all_of(key.begin(), key.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 32 && u <= 126) || u >= 161;
    });
}

// Days since 30 December 1899 with the time of day as fraction, or 0 when
// the fields name no real moment.
double encode_date_time(const png_time& time)
{
    using namespace std::chrono;
    const year_month_day date{year{time.year}, month{time.month}, day{time.day}};
    // date.ok() refuses days such as 30 February. A leap second, 60, counts as no real moment too
    // and gives 0.
    if (time.year < 1 || time.year > 9999 || !date.ok() || time.hour > 23 || time.minute > 59 || time.second > 59)
        return 0;
    const auto days_since_epoch = (sys_days{date} - sys_days{year{1899} / December / 30}).count();
    // 18:00:00 is 64800 / 86400 = 0.75, so at that time 1 January 1900 becomes 2.75 and 29
    // December 1899 becomes -1.75.
    const double fraction = (time.hour * 3600.0 + time.minute * 60.0 + time.second) / 86400.0;
    // Before the epoch the day counts down while the time of day still counts up.
    return days_since_epoch >= 0 ? static_cast<double>(days_since_epoch) + fraction
                                 : static_cast<double>(days_since_epoch) - fraction;
}

}  // namespace

PhotoMetadata read_metadata(png_structp png, png_infop info)
{
    PhotoMetadata metadata;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profile_length = 0;
    // The getters hand out pointers into memory that libpng owns, so the bytes are copied and
    // nothing is freed here.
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
        // libpng numbers the iTXt forms above tEXt and zTXt, so one comparison finds UTF-8 text.
        // It also decides which length field counts, as libpng leaves text_length at 0 for iTXt.
        const bool utf8 = text.compression >= PNG_ITXT_COMPRESSION_NONE;
        std::string value(text.text, utf8 ? text.itxt_length : text.text_length);
        // Only the first non-empty iTXt with this keyword becomes the XMP; another one, or a
        // Latin-1 chunk of the same name, is kept as an ordinary text.
        if (utf8 && metadata.xmp.empty() && std::strcmp(text.key, xmp_keyword) == 0)
            metadata.xmp = std::move(value);
        else
            metadata.texts.push_back({text.key, std::move(value), utf8});
    }
    return metadata;
}

std::vector<PngText> read_texts(png_structp png, png_infop info)
{
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    std::vector<PngText> list;
    // A missing keyword or text becomes an empty string, so each chunk keeps its place in the
    // list; read_metadata skips such chunks instead.
    for (int i = 0; i < count; ++i)
        list.push_back({texts[i].key != nullptr ? texts[i].key : "", texts[i].text != nullptr ? texts[i].text : ""});
    return list;
}

double read_modification_time(png_structp png, png_infop info)
{
    png_timep time = nullptr;
    if (png_get_tIME(png, info, &time) != 0 && time != nullptr)
        return encode_date_time(*time);
    return 0;
}

void set_metadata(png_structp png, png_infop info, const PhotoMetadata& metadata)
{
    // Turns libpng's benign errors into warnings, which on_warning drops. It has to come before
    // the setters, or a faulty chunk could end the whole write.
    png_set_benign_errors(png, 1);
    // A profile and an sRGB intent are never both set. The intent is used when the profile is
    // empty or above the size limit.
    if (!metadata.icc_profile.empty() && metadata.icc_profile.size() <= max_metadata) {
        // An unusable profile name is replaced, so that the profile itself is not lost over it.
        const char* name = valid_keyword(metadata.icc_name) ? metadata.icc_name.c_str() : "ICC profile";
        png_set_iCCP(png, info, name, PNG_COMPRESSION_TYPE_BASE, metadata.icc_profile.data(),
                     static_cast<png_uint_32>(metadata.icc_profile.size()));
    } else if (metadata.srgb_intent) {
        png_set_sRGB(png, info, *metadata.srgb_intent);
    }
    if (!metadata.exif.empty() && metadata.exif.size() <= max_metadata)
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(metadata.exif.size()),
                       const_cast<png_bytep>(metadata.exif.data()));
    if (!metadata.xmp.empty())
        set_text(png, info, xmp_keyword, metadata.xmp, true);
    for (const PhotoText& text : metadata.texts) {
        if (valid_keyword(text.key))
            set_text(png, info, text.key.c_str(), text.text, text.utf8);
    }
}

// libpng hands an uncompressed text to the write function in one piece.
void set_text(png_structp png, png_infop info, const char* key, const std::string& text, bool utf8)
{
    if (text.size() > max_metadata)
        return;
    // The 80 bytes added cover the longest keyword, 79 characters. Text that would pass the
    // request limit with them is compressed.
    const bool compress = text.size() + 80 > png_max_write_request;
    png_text entry{};
    entry.compression = utf8 ? (compress ? PNG_ITXT_COMPRESSION_zTXt : PNG_ITXT_COMPRESSION_NONE)
                             : (compress ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE);
    // The casts only satisfy libpng's non-const fields. png_set_text copies both strings, so they
    // need not outlive the call.
    entry.key = const_cast<char*>(key);
    entry.text = const_cast<char*>(text.c_str());
    entry.text_length = utf8 ? 0 : text.size();
    entry.itxt_length = utf8 ? text.size() : 0;
    png_set_text(png, info, &entry, 1);
}

}  // namespace fv
