// Every format the run knows, by extension.
#pragma once

#include "codec/image_codec.h"

#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace fv {

struct TypeFlags {
    bool all = true;
    bool jpg = false;
    bool png = false;
    bool gif = false;
    bool bmp = false;
    bool heic = false;  // HEIC and HEIF
    bool avif = false;
    bool webp = false;
    bool jxl = false;
};

// Each type flag by the name settings and the command line give it.
struct TypeName {
    const char* name;
    bool TypeFlags::*type;
};
inline constexpr TypeName type_names[]{
    {"all", &TypeFlags::all},   {"jpg", &TypeFlags::jpg},   {"png", &TypeFlags::png},
    {"gif", &TypeFlags::gif},   {"bmp", &TypeFlags::bmp},   {"heic", &TypeFlags::heic},
    {"avif", &TypeFlags::avif}, {"webp", &TypeFlags::webp}, {"jxl", &TypeFlags::jxl},
};

// A row of the codec table: the lower-case extensions (dot included) that
// choose the codec for a folder search and for the result's format, the type
// flag that selects them, how to make the codec, and whether a file's first
// bytes are of this format (none: the name alone decides).
inline constexpr std::size_t signature_bytes = 64;  // what looks_like gets of a file, at most

struct CodecRow {
    std::vector<std::string_view> extensions;
    bool TypeFlags::*type;
    std::function<std::unique_ptr<const ImageCodec>(const CodecContext&)> create;
    bool (*looks_like)(std::span<const std::uint8_t> head) = nullptr;
};

using CodecTable = std::vector<CodecRow>;

const CodecTable& default_codec_table();

}  // namespace fv
