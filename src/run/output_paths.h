// Where a result goes, and which codec an entry's extension picks.
#pragma once

#include "run/run_settings.h"

#include <string>
#include <string_view>

namespace fv {

// Everything up to and including the last "/" of the path.
std::string directory_part(const std::string& path);

// The part after the last "/".
std::string file_name_part(const std::string& path);

// From the last "." to the end, dot included, when no "/" follows it; else empty.
std::string extension_part(const std::string& path);

// Whether a folder name or prefix is one plain name: no "/", not "." or
// "..", so that every result stays beside its source or one folder below it.
bool is_plain_name(std::string_view name);

// The folder a result of entry goes into in new-folder mode.
std::string new_folder_path(const std::string& entry, const std::string& name_text);

// The result's file name: the entry's, with the extension of the result
// format when there is one (IMG_1.HEIC as jpg gives IMG_1.jpg).
std::string result_name(std::string_view result_format, const std::string& entry);

// The result's path: beside the entry in its place when replacing, else new folder + "/" + result name, or directory + prefix + "_" + result name.
std::string output_path(const Naming& naming, std::string_view result_format, const std::string& entry);

}  // namespace fv
