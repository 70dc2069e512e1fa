// What can go wrong in the engine itself (raster, stretch, BMP, the run),
// each cause with its text in the run's two languages where the run shows it.
#pragma once

#include "messages/messages.h"
#include "platform/errors.h"

#include <cstdint>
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
};

const std::error_category& engine_failures() noexcept;
std::error_code make_error_code(EngineFailure failure) noexcept;

// The failures whose text depends on the language or names something.
Error picture_too_large(Language language, std::int64_t width, std::int64_t height, std::int64_t limit);
// A picture within the limit whose reading takes more: cost is the memory
// its decoder takes, in pixels of four bytes.
Error picture_too_costly(Language language, std::int64_t width, std::int64_t height, std::int64_t cost,
                         std::int64_t limit);
// A result with a side longer than its format holds.
Error result_side_too_long(Language language, std::int64_t width, std::int64_t height, std::int64_t max_side);
Error run_cancelled(Language language);
Error overwrites_source(Language language, const std::string& path);
// The result of path would be the same file as source, another file of the run.
Error overwrites_other_source(Language language, const std::string& path, const std::string& source,
                              const std::string& result);
Error result_folder_is_link(Language language, const std::string& folder);
Error unreadable_format(Language language, const std::string& path);
Error result_name_taken(Language language, const std::string& path, const std::string& earlier,
                        const std::string& result);
Error result_too_large(Language language, const std::string& path, std::uint64_t limit, std::uint64_t smallest);

}  // namespace fv

template <>
struct std::is_error_code_enum<fv::EngineFailure> : std::true_type {};
