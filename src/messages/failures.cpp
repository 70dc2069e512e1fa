#include "messages/failures.h"

namespace fv {

namespace {

std::string failure_text(EngineFailure failure)
{
    switch (failure) {
    case EngineFailure::picture_too_large: return "The picture is too large";
    case EngineFailure::run_cancelled: return std::string(cancelled_text(Language::english));
    case EngineFailure::overwrites_source: return "The original would be overwritten";
    case EngineFailure::division_by_zero: return "Division by zero";
    case EngineFailure::invalid_raster_size: return "Invalid raster size";
    case EngineFailure::out_of_resources: return "Out of system resources";
    case EngineFailure::bitmap_not_valid: return "Bitmap image is not valid";
    case EngineFailure::out_of_memory: return "Out of memory";
    case EngineFailure::unreadable_format: return "The format of this file cannot be read";
    case EngineFailure::result_name_taken: return "The result would replace the result of another file";
    case EngineFailure::result_too_large: return "The result does not fit the size limit";
    case EngineFailure::result_folder_is_link: return "The result folder is a symbolic link";
    }
    return "Engine error";
}

}  // namespace

const std::error_category& engine_failures() noexcept
{
    static const FailureCategory<EngineFailure> category("engine", failure_text);
    return category;
}

std::error_code make_error_code(EngineFailure failure) noexcept
{
    return {static_cast<int>(failure), engine_failures()};
}

Error picture_too_large(Language language, std::int64_t width, std::int64_t height, std::int64_t limit)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    const std::string megapixels = std::to_string((limit + 999'999) / 1'000'000);
    return Error(EngineFailure::picture_too_large,
                 language == Language::german
                     ? "Das Bild ist zu groß: " + size + " Pixel, mehr als " + megapixels + " Megapixel"
                     : "The picture is too large: " + size + " pixels, more than " + megapixels + " megapixels");
}

Error picture_too_costly(Language language, std::int64_t width, std::int64_t height, std::int64_t cost,
                         std::int64_t limit)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    const std::string needed = std::to_string((cost + 999'999) / 1'000'000);
    const std::string megapixels = std::to_string((limit + 999'999) / 1'000'000);
    return Error(EngineFailure::picture_too_large,
                 language == Language::german
                     ? "Das Bild ist zu groß: " + size + " Pixel, deren Lesen den Speicher von " + needed +
                           " Megapixeln braucht, mehr als " + megapixels + " Megapixel"
                     : "The picture is too large: " + size + " pixels, whose reading takes the memory of " + needed +
                           " megapixels, more than " + megapixels + " megapixels");
}

Error result_side_too_long(Language language, std::int64_t width, std::int64_t height, std::int64_t max_side)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    return Error(EngineFailure::picture_too_large,
                 language == Language::german
                     ? "Das Ergebnis ist zu groß: " + size + " Pixel, mehr als " + std::to_string(max_side) +
                           " Pixel je Seite"
                     : "The result is too large: " + size + " pixels, more than " + std::to_string(max_side) +
                           " pixels a side");
}

Error run_cancelled(Language language) { return Error(EngineFailure::run_cancelled, std::string(cancelled_text(language))); }

Error overwrites_source(Language language, const std::string& path)
{
    return Error(EngineFailure::overwrites_source, language == Language::german
                                                       ? "Das Original würde überschrieben: " + path
                                                       : "The original would be overwritten: " + path);
}

Error overwrites_other_source(Language language, const std::string& path, const std::string& source,
                              const std::string& result)
{
    return Error(EngineFailure::overwrites_source,
                 language == Language::german
                     ? "Das Ergebnis von " + path + " würde das Original " + source + " überschreiben: " + result
                     : "The result of " + path + " would overwrite the original " + source + ": " + result);
}

Error result_folder_is_link(Language language, const std::string& folder)
{
    return Error(EngineFailure::result_folder_is_link,
                 language == Language::german
                     ? "Der Ergebnisordner ist eine symbolische Verknüpfung und wird nicht benutzt: " + folder
                     : "The result folder is a symbolic link and is not used: " + folder);
}

Error unreadable_format(Language language, const std::string& path)
{
    return Error(EngineFailure::unreadable_format, language == Language::german
                                                       ? "Das Format dieser Datei kann nicht gelesen werden: " + path
                                                       : "The format of this file cannot be read: " + path);
}

Error result_name_taken(Language language, const std::string& path, const std::string& earlier,
                        const std::string& result)
{
    return Error(EngineFailure::result_name_taken,
                 language == Language::german
                     ? "Das Ergebnis von " + path + " hätte denselben Namen wie das von " + earlier + ": " + result
                     : "The result of " + path + " would have the same name as that of " + earlier + ": " + result);
}

namespace {

// Bytes, and from a KB (1024 bytes) on also in KB rounded up, so a size over
// the limit never reads as within it.
std::string size_text(std::uint64_t bytes, Language language)
{
    std::string text = std::to_string(bytes);
    if (language == Language::german)
        text += bytes == 1 ? " Byte" : " Bytes";
    else
        text += bytes == 1 ? " byte" : " bytes";
    if (bytes >= 1024)
        text += " (" + std::to_string((bytes + 1023) / 1024) + " KB)";
    return text;
}

}  // namespace

Error result_too_large(Language language, const std::string& path, std::uint64_t limit, std::uint64_t smallest)
{
    return Error(EngineFailure::result_too_large,
                 language == Language::german
                     ? "Das Ergebnis von " + path + " passt nicht in " + size_text(limit, language) +
                           ": es wird mindestens " + size_text(smallest, language) + " groß"
                     : "The result of " + path + " does not fit in " + size_text(limit, language) +
                           ": the smallest it comes to is " + size_text(smallest, language));
}

}  // namespace fv
