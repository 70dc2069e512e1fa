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

// What a file that ended before its last pixel came to: its result is
// written, with what it lacks filled in (a half-copied memory card).
std::string_view read_in_part_text(Language language);
// An animation whose result is in a format of still pictures: it holds the first frame.
std::string_view one_frame_text(Language language);

// " N images were up to date and skipped.", or nothing for none.
std::string skipped_text(Language language, std::size_t count);
// A run whose results were all up to date.
std::string_view up_to_date_text(Language language);

// New-folder mode without a name would write over the sources.
std::string_view empty_folder_name_text(Language language);

// A folder name or prefix that is not one plain name ("/" inside, "." or
// "..") would put results outside the sources' folders, or onto other sources.
std::string_view folder_name_not_plain_text(Language language);
// Results into a folder of the sources would lie among them (or on them),
// and a run into an output folder needs one named.
std::string_view output_folder_is_source_text(Language language);
// Replacing the originals leaves no result to compare a source with.
std::string_view replace_with_update_text(Language language);
std::string_view replace_with_sizes_text(Language language);

// Added to "No matching files were found." when the folders searched hold
// only sub-folders and -r was not given.
std::string_view subfolders_hint_text(Language language);

// A run with update that wrote some results and skipped others: "3 images
// resized, 4 already up to date."
std::string resized_and_current_text(Language language, std::size_t resized, std::size_t up_to_date);

// Where a run's results went and how much smaller they are in all:
// "12 images, 48.3 MB → 6.1 MB, in the folder "Neu"". folder_name is the new
// folder's name, or with prefix the prefix.
std::string results_summary_text(Language language, std::size_t count, std::uint64_t source_bytes,
                                 std::uint64_t result_bytes, bool prefix, const std::string& name,
                                 bool replaced = false);

// A byte count as the summary shows it: "812 bytes", "3.5 KB", "48.3 MB",
// "1.2 GB" (K = 1024), with a decimal comma in German.
std::string byte_size_text(Language language, std::uint64_t bytes);

}  // namespace fv
