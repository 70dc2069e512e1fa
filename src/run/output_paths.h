// Where a result goes, and which codec an entry's extension picks.
#pragma once

#include "messages/messages.h"
#include "run/run_settings.h"
#include "run/size_rules.h"

#include <span>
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

// The deepest folder that holds all of folders, absolute and ending in "/":
// what the sources' tree below it is kept from. Empty for no folders.
std::string common_folder(std::span<const std::string> folders);

// The entry's path below base (from common_folder), "Urlaub/Tag 1/IMG_1.jpg";
// the file name alone when the entry is not below it.
std::string path_below(const std::string& base, const std::string& entry);

// The folder a result of entry goes into: the new folder beside it, the
// output folder with the entry's folder below the sources' base, or the
// entry's own folder (prefix, replacing).
std::string result_folder_path(const Naming& naming, const std::string& entry);

// The result's file name: the entry's, with the extension of the result
// format when there is one (IMG_1.HEIC as jpg gives IMG_1.jpg).
std::string result_name(std::string_view result_format, const std::string& entry);

// What a result's name may say of its size: the size's label ({size}) and
// the result's size as seen ({width}, {height}), known once it is decoded.
struct SizeName {
    std::string label;
    TargetSize seen;
};

// The result's path: beside the entry in its place when replacing, else new
// folder + "/" + result name, output folder + the entry's folder below the
// sources' base + result name, or directory + prefix + "_" + result name. The
// result name is the naming's pattern filled in for the entry and size, or
// without one the entry's name with the result format's extension. A name
// that would leave its folder fails with a text in language.
std::string output_path(const Naming& naming, std::string_view result_format, const std::string& entry,
                        const SizeName& size = {}, Language language = Language::english);

}  // namespace fv
