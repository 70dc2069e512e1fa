/*
 * Builds result paths purely by cutting and joining strings at the last "/" and the last "."; the
 * disk is not consulted.
 */
#include "run/output_paths.h"

namespace fv {

std::string directory_part(const std::string& path)
{
    const auto slash = path.rfind('/');
    // Without a "/" the folder is empty, so a relative entry gives a relative result.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string file_name_part(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extension_part(const std::string& path)
{
    const auto dot = path.rfind('.');
    // A dot in a folder's name does not count: "/a.b/IMG" has no extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return {};
    return path.substr(dot);
}

bool is_plain_name(std::string_view name)
{
    return name.find('/') == std::string_view::npos && name != "." && name != "..";
}

std::string new_folder_path(const std::string& entry, const std::string& name_text)
{
    return directory_part(entry) + name_text;
}

std::string result_name(std::string_view result_format, const std::string& entry)
{
    std::string name = file_name_part(entry);
    if (result_format.empty())
        return name;
    name.resize(name.size() - extension_part(name).size());
    return name.append(".").append(result_format);
}

std::string output_path(const Naming& naming, std::string_view result_format, const std::string& entry)
{
    // Replacing wins over the output mode. Otherwise "/a/IMG_1.HEIC" as jpg with name text "small"
    // gives "/a/small/IMG_1.jpg" or "/a/small_IMG_1.jpg".
    if (naming.replace)
        return directory_part(entry) + result_name(result_format, entry);
    if (naming.output_mode == OutputMode::new_folder)
        return new_folder_path(entry, naming.name_text) + "/" + result_name(result_format, entry);
    return directory_part(entry) + naming.name_text + "_" + result_name(result_format, entry);
}

}  // namespace fv
