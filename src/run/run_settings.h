// The option values one run works with, read once when it starts, as small
// values for the parts that read them: what to work on, where results go,
// how large they are, how they are encoded, and how the run goes.
#pragma once

#include "formats/format_table.h"
#include "messages/messages.h"
#include "metadata/photo_metadata.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fv {

// The files a run works on.
struct Selection {
    std::string source_folder;  // ends in "/"
    // A selection to work on instead: files and folders in the order given.
    // A folder is searched as the source folder is; a file is taken whatever
    // the types say.
    std::vector<std::string> sources;
    bool include_subfolders = false;
    // Sub-folders that are symbolic links are entered too; a folder named
    // (or picked) is always taken as what it leads to.
    bool follow_links = false;
    TypeSelection types;
    // A source whose result exists and is not older than it is skipped.
    bool update = false;
};

enum class OutputMode : std::uint8_t { new_folder, prefix, output_folder };

// Where each result goes: into a new folder beside its source, beside it
// under a prefix, or into one folder of the user's with the sources' tree
// kept below it.
struct Naming {
    OutputMode output_mode = OutputMode::new_folder;
    std::string name_text = "Neu";  // folder name or prefix
    // With output_folder: the folder that takes the results; made with its
    // parents when missing.
    std::string output_folder;
    // With output_folder, set by the run: the deepest folder (ending in "/")
    // holding every source named; a result's path below output_folder is its
    // source's below this one.
    std::string source_base;
    // Each result takes its source's place instead, the source going to the trash.
    bool replace = false;
    // A result may replace any file of its name, not only an earlier result.
    bool overwrite = false;
    // The results' file names, with the fields {name}, {ext}, {width},
    // {height} and {size} ("{name}-{size}"); empty: "{name}" with one size,
    // "{name}-{size}" with several.
    std::string name_pattern;
};

// A result's size as a percentage of its source's, 1..99.
struct Percentage {
    int percent = 50;
    friend bool operator==(const Percentage&, const Percentage&) = default;
};

// A result's fixed width or height (1..32768) or both: one alone keeps the
// aspect ratio, both stretch the picture to exactly that size. Neither is
// no size at all, which a run refuses.
struct Lengths {
    std::optional<std::int32_t> width;
    std::optional<std::int32_t> height;
    friend bool operator==(const Lengths&, const Lengths&) = default;
};

// A box of width × height (1..32768 each) the result fits inside, aspect kept.
struct Fit {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const Fit&, const Fit&) = default;
};

// A box of width × height the result covers, aspect kept, and is then cut to
// around its centre.
struct Fill {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const Fill&, const Fill&) = default;
};

// Every kind of size one result can have.
using SizeChoice = std::variant<Percentage, Lengths, Fit, Fill>;

// One of the sizes a run makes of each source, and what a result's name
// says of it ({size}): "1080x1080fill", or a named size's name.
struct LabelledSize {
    SizeChoice size;
    std::string label;
    friend bool operator==(const LabelledSize&, const LabelledSize&) = default;
};

struct SizeRule {
    SizeChoice size = Percentage{};
    // A size that would make a side larger than the source's keeps the source's size.
    bool only_shrink = false;
    // A result of each of these sizes for every source, in this order, all
    // from one decode; empty: one result of size.
    std::vector<LabelledSize> sizes;
};

// How each result is written.
struct EncodingPolicy {
    // Every result in this format, by its row's name ("jpg", "webp"); empty:
    // each result keeps its source's format.
    std::string result_format;
    // The quality of lossy results, 1..100 (JPEG's scale; other formats map it).
    int quality = 90;
    // The most bytes a result may have, 0 for no limit: a lossy result takes
    // the highest quality (up to quality) whose file fits, any result that
    // cannot fit fails.
    std::uint64_t max_size = 0;
    // Results whose format holds alpha keep it; others are laid over white.
    bool keep_transparency = false;
    // What results keep of their sources' metadata. Even the first keeps a
    // result's orientation tag and colour profile.
    MetadataPolicy metadata = MetadataPolicy::appearance;
    // Turn each picture upright by its EXIF orientation before sizing; the
    // result then has orientation 1.
    bool auto_orient = false;
};

// How the run goes.
struct RunControl {
    // Files worked on at once; 0 means one per core. Results are the same for any value.
    unsigned jobs = 0;
    // A failing file is reported and skipped instead of ending the run.
    bool keep_going = false;
    // The most pixels one picture may have, and all pictures in work together,
    // so that a small file declaring a huge picture cannot take the machine.
    unsigned max_megapixels = 400;
    // The most pixels an animation's frames may have together (frames ×
    // canvas), so that a small file of countless frames cannot take hours.
    unsigned max_animation_megapixels = 4000;
    // JPEGs may be decoded at 1/2, 1/4 or 1/8 of their size when that still
    // leaves twice the result's size: faster, very slightly different.
    bool fast = false;
    // Each result gets its source's modification time.
    bool keep_times = false;
    // Of every text the run makes.
    Language language = Language::german;
};

// All of a run's settings; each part takes the value it reads (a
// RunSettings is each of them).
struct RunSettings : Selection, Naming, SizeRule, EncodingPolicy, RunControl {};

// The most pixels of one picture, and of all pictures in work together.
constexpr std::int64_t pixel_limit(const RunControl& control)
{
    return std::int64_t{control.max_megapixels} * 1'000'000;
}

// The most pixels of all frames of one animation together.
constexpr std::int64_t animation_pixel_limit(const RunControl& control)
{
    return std::int64_t{control.max_animation_megapixels} * 1'000'000;
}

}  // namespace fv
