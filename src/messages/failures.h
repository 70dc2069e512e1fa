// What can go wrong in the engine itself (raster, stretch, BMP, the run), and
// the one function that words every failure in the run's two languages.
#pragma once

#include "messages/messages.h"
#include "platform/errors.h"

#include <cstdint>
#include <exception>
#include <string>
#include <system_error>

namespace fv {

enum class EngineFailure {
    picture_too_large = 1,  // "The picture is too large: W x H pixels, more than N megapixels", and the
                            // like for what reading it takes, or a result's side
    run_cancelled,          // a run stopped while this file waited for room
    overwrites_source,      // "The original would be overwritten: PATH"
    division_by_zero,       // "Division by zero": a fixed side of a picture without pixels
    invalid_raster_size,    // "Invalid raster size"
    out_of_resources,       // "Out of system resources": a raster beyond what the machine can hold
    bitmap_not_valid,       // "Bitmap image is not valid"
    out_of_memory,          // "Out of memory"
    unreadable_format,      // "The format of this file cannot be read: PATH"
    result_name_taken,      // two sources would give results of the same name
    result_too_large,       // a result that cannot fit the size limit
    result_folder_is_link,  // the result folder is a symbolic link, which is never followed
    result_name_exists,     // a result in its source's place would take the name of another file
    animation_too_long,     // an animation's frames together are more than one file may have
    animation_damaged,      // an animation that said it has frames and gives none
    result_not_ours,        // a result would replace a file this program did not write
    not_a_regular_file,     // a source that is a fifo, a device or a socket, which is never read
};

const std::error_category& engine_failures() noexcept;
std::error_code make_error_code(EngineFailure failure) noexcept;

// The failures that name something, worded where they are shown.
Error picture_too_large(std::int64_t width, std::int64_t height, std::int64_t limit);
// A picture within the limit whose reading takes more: cost is the memory
// its decoder takes, in pixels of four bytes.
Error picture_too_costly(std::int64_t width, std::int64_t height, std::int64_t cost, std::int64_t limit);
// A result with a side longer than its format holds.
Error result_side_too_long(std::int64_t width, std::int64_t height, std::int64_t max_side);
// A picture whose results, made together from one reading of it, take more
// than the limit with it: cost is the picture's, its reader's and every
// result's memory, in pixels of four bytes.
Error results_too_costly(std::int64_t width, std::int64_t height, std::int64_t cost, std::int64_t limit);
// A picture so much longer than wide (or wider than long) that filling the
// box would scale it beyond any side a raster has.
Error fill_too_uneven(std::int64_t width, std::int64_t height, std::int64_t box_width, std::int64_t box_height);
// A source so large that the scaler's sums for it would not fit its numbers.
Error too_large_to_scale(std::int64_t width, std::int64_t height);
Error run_cancelled();
Error overwrites_source(const std::string& path);
// The result of path would be the same file as source, another file of the run.
Error overwrites_other_source(const std::string& path, const std::string& source, const std::string& result);
Error result_folder_is_link(const std::string& folder);
Error unreadable_format(const std::string& path);
Error result_name_taken(const std::string& path, const std::string& earlier, const std::string& result);
// Replacing path, its result of another format would take the name result, which a file has.
Error result_name_exists(const std::string& path, const std::string& result);
// The result of path would replace the file existing, which is none of our results.
Error result_not_ours(const std::string& path, const std::string& existing);
Error result_too_large(const std::string& path, std::uint64_t limit, std::uint64_t smallest);
// An animation of frames (at least) on a canvas of width × height, whose
// pixels together are more than limit.
Error animation_too_long(std::int64_t frames, std::int64_t width, std::int64_t height, std::int64_t limit);
Error animation_damaged();
Error not_a_regular_file(const std::string& path);

// A failure's text as a face in language shows it: an fv::Error's made of its
// cause and values, or its own where it has one (a library's, English only);
// any other failure's what().
std::string failure_text(const std::exception& failure, Language language);

}  // namespace fv

template <>
struct std::is_error_code_enum<fv::EngineFailure> : std::true_type {};
