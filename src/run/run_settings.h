// The option values one run works with, read once when it starts.
#pragma once

#include "formats/format_table.h"
#include "messages/messages.h"
#include "metadata/photo_metadata.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fv {

enum class OutputMode : std::uint8_t { new_folder, prefix };

struct RunSettings {
    std::string source_folder;  // ends in "/"
    // A selection to work on instead: files and folders in the order given.
    // A folder is searched as the source folder is; a file is taken whatever
    // the types say.
    std::vector<std::string> sources;
    bool include_subfolders = false;
    TypeSelection types;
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
    // leaves twice the result's size: faster, very slightly different.
    bool fast = false;

    // Options for photographs, all off at start.
    // Turn each picture upright by its EXIF orientation before sizing; the
    // result then has orientation 1.
    bool auto_orient = false;
    // Keep the source's EXIF (without its thumbnail), XMP and comments. Even
    // without it a result keeps its orientation tag and colour profile.
    bool keep_metadata = false;
    // Keep nothing beside the pixels; wins over keep_metadata.
    bool strip_metadata = false;
    // A size that would make a side larger than the source's keeps the source's size.
    bool only_shrink = false;
    // A failing file is reported and skipped instead of ending the run.
    bool keep_going = false;
    // Each result gets its source's modification time.
    bool keep_times = false;
    // A source whose result exists and is not older than it is skipped.
    bool update = false;

    // Every result in this format, named by its extension without the dot
    // ("jpg", "webp"); empty: each result keeps its source's format.
    std::string result_format;
    // Results whose format holds alpha keep it; others are laid over white.
    bool keep_transparency = false;
    // The quality of lossy results, 1..100 (JPEG's scale; other formats map it).
    int quality = 90;
    // The most bytes a result may have, 0 for no limit: a lossy result takes
    // the highest quality (up to quality) whose file fits, any result that
    // cannot fit fails.
    std::uint64_t max_size = 0;
};

// What results keep of their sources' metadata; strip wins over keep.
constexpr MetadataPolicy metadata_policy(const RunSettings& settings)
{
    if (settings.strip_metadata)
        return MetadataPolicy::none;
    return settings.keep_metadata ? MetadataPolicy::all : MetadataPolicy::appearance;
}

// The most pixels of one picture, and of all pictures in work together.
constexpr std::int64_t pixel_limit(const RunSettings& settings)
{
    return std::int64_t{settings.max_megapixels} * 1'000'000;
}

}  // namespace fv
