// The option values one run works with, read once when it starts.
#pragma once

#include "engine/messages.h"

#include <cstdint>
#include <string>

namespace fv {

struct TypeFlags {
    bool all = true;
    bool jpg = false;
    bool png = false;
    bool gif = false;
    bool bmp = false;
};

enum class OutputMode : std::uint8_t { new_folder, prefix };

struct RunSettings {
    std::string source_folder;  // ends in "/"
    bool include_subfolders = false;
    TypeFlags types;
    OutputMode output_mode = OutputMode::new_folder;
    std::string name_text = "Neu";  // folder name or prefix
    int percentage = 50;            // 1..99
    bool fixed_size = false;
    bool x_on = false;
    std::int32_t x_length = 800;  // 1..32768
    bool y_on = false;
    std::int32_t y_length = 600;  // 1..32768
    Language language = Language::german;
    // Files worked on at once; 0 means one per core. Results are the same for any value.
    unsigned jobs = 0;
    // The most pixels one picture may have, and all pictures in work together,
    // so that a small file declaring a huge picture cannot take the machine.
    unsigned max_megapixels = 400;
    // JPEGs may be decoded at 1/2, 1/4 or 1/8 of their size when that still
    // covers the result: much faster, very slightly softer.
    bool fast = false;
};

}  // namespace fv
