// The run's own messages in both languages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fv {

enum class Language : std::uint8_t { german = 0, english = 1 };

// German only for German as used in Germany (1031); every other identifier,
// other German variants included, means English.
Language language_for_id(int language_id);

// The six texts a language has, as k of its row in the message table.
enum class MessageKey : std::uint8_t {
    completion_text = 0,
    completion_caption = 1,
    no_files_text = 2,
    no_files_caption = 3,
    no_length_text = 4,
    no_length_caption = 5,
};

// Entry language × 6 + k of the twelve-text table.
std::string_view message_text(Language language, MessageKey key);

// A run stopped on request, with its caption.
std::string_view cancelled_text(Language language);
std::string_view cancelled_caption(Language language);

// A run that skipped files that failed, with its caption.
std::string_view failures_text(Language language);
std::string_view failures_caption(Language language);

// " N images were up to date and skipped.", or nothing for none.
std::string skipped_text(Language language, std::size_t count);
// A run whose results were all up to date.
std::string_view up_to_date_text(Language language);

// New-folder mode without a name would write over the sources.
std::string_view empty_folder_name_text(Language language);

// A folder name or prefix that is not one plain name ("/" inside, "." or
// "..") would put results outside the sources' folders, or onto other sources.
std::string_view folder_name_not_plain_text(Language language);

}  // namespace fv
