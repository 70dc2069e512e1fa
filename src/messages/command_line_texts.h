// verkleinern's own texts in both languages: its help, and why a command
// line cannot be run. An option is named as the user wrote it ("-x" or
// "--width"), a value as given.
#pragma once

#include "messages/messages.h"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace fv {

// --help: every option with an example.
std::string_view verkleinern_help_text(Language language);
// --version: "verkleinern 0.1" and a line end.
std::string verkleinern_version_text(std::string_view version);

// The line below a usage error.
std::string_view usage_hint_text(Language language);

// What getopt refuses: the option as typed, or for an ambiguous one the
// shortened name without its "--".
std::string option_needs_value_text(Language language, std::string_view option);
std::string option_takes_no_value_text(Language language, std::string_view option);
std::string unknown_option_text(Language language, std::string_view option);
std::string ambiguous_option_text(Language language, std::string_view name);

// A value out of its range or not a number at all.
std::string whole_number_refused_text(Language language, std::string_view option, int low, int high,
                                      std::string_view value);
// --max-size: bytes, or with K or M.
std::string byte_count_refused_text(Language language, std::string_view option, std::string_view value);
// --fit and --fill: WIDTHxHEIGHT alone.
std::string box_size_refused_text(Language language, std::string_view option, std::string_view value);
// A value the option's own reader refused, with the reader's reason ("-s: Not a size: …").
std::string option_value_refused_text(std::string_view option, std::string_view reason);
// type_names: every name of --types, "jpg,png,…"; type: the one not among them.
std::string types_refused_text(Language language, std::string_view type_names, std::string_view type);
// formats: the result formats in the order they are offered.
std::string result_format_refused_text(Language language, std::span<const std::string_view> formats,
                                       std::string_view value);
std::string language_refused_text(Language language, std::string_view value);
std::string output_needs_folder_text(Language language, std::string_view option);
std::string_view files_from_needs_file_text(Language language);
std::string_view empty_path_text(Language language);

// Sizes: --fit or --fill twice, and one --size twice.
std::string size_given_once_text(Language language, std::string_view option);
std::string size_given_twice_text(Language language, std::string_view option, std::string_view value);

// Options that exclude each other: "option cannot be used with a, b or c".
std::string not_with_text(Language language, std::string_view option, std::initializer_list<std::string_view> others);
std::string_view replace_with_several_sizes_text(Language language);
std::string_view update_with_result_size_text(Language language);
std::string_view folder_with_prefix_text(Language language);
std::string_view keep_metadata_with_strip_text(Language language);
std::string_view null_without_files_from_text(Language language);

// After the options: a --files-from list that names nothing, and a path
// that names nothing.
std::string_view empty_path_list_text(Language language);
std::string not_file_or_folder_text(Language language, std::string_view path);

}  // namespace fv
