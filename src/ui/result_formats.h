// The formats the options menu offers for every result, by the extension
// that names them (as verkleinern's --to does), with their menu captions.
#pragma once

namespace fv::ui {

struct ResultFormat {
    const char* extension;
    const char* caption;      // the same in every language, with its mnemonic
    const char* object_name;  // the menu item's
};

inline constexpr ResultFormat result_formats[]{
    {"jpg", "&JPEG", "SaveAsJpg1"},  {"png", "&PNG", "SaveAsPng1"},         {"webp", "&WebP", "SaveAsWebp1"},
    {"avif", "&AVIF", "SaveAsAvif1"}, {"heic", "&HEIC", "SaveAsHeic1"},     {"jxl", "JPEG &XL", "SaveAsJxl1"},
    {"bmp", "&BMP", "SaveAsBmp1"},   {"gif", "&GIF", "SaveAsGif1"},
};

}  // namespace fv::ui
