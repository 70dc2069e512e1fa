#include "run/output_paths.h"

namespace fv {

std::string directory_part(const std::string& path)
{
    const auto slash = path.rfind('/');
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

std::string result_name(const RunSettings& settings, const std::string& entry)
{
    std::string name = file_name_part(entry);
    if (settings.result_format.empty())
        return name;
    name.resize(name.size() - extension_part(name).size());
    return name + "." + settings.result_format;
}

std::string output_path(const RunSettings& settings, const std::string& entry)
{
    if (settings.output_mode == OutputMode::new_folder)
        return new_folder_path(entry, settings.name_text) + "/" + result_name(settings, entry);
    return directory_part(entry) + settings.name_text + "_" + result_name(settings, entry);
}

}  // namespace fv
