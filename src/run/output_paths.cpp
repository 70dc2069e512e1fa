/*
 * Builds result paths as text: small helpers split a path at its last "/" or ".", and output_path
 * first makes the result's name, then joins it to the folder the mode asks for. directory_part
 * keeps its "/", so a name can be appended directly. In output-folder mode, naming.source_base
 * must already hold the sources' common folder, as path_below measures each entry from it.
 */
#include "run/output_paths.h"

#include "run/name_pattern.h"

#include <filesystem>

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
    // In "/a.b/c" the last dot belongs to a folder, so there is no extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return {};
    return path.substr(dot);
}

bool is_plain_name(std::string_view name)
{
    // An empty name passes; callers that cannot use one test for it themselves.
    return name.find('/') == std::string_view::npos && name != "." && name != "..";
}

std::string new_folder_path(const std::string& entry, const std::string& name_text)
{
    return directory_part(entry) + name_text;
}

namespace {

std::filesystem::path absolute_path(const std::string& path)
{
    // With an error code absolute does not report a failure by throwing; the path is then used as
    // given. An empty path stands for the current folder.
    std::error_code unknown;
    std::filesystem::path absolute = std::filesystem::absolute(path.empty() ? "." : path, unknown);
    if (unknown)
        absolute = path;
    // Works on the text alone: "/a/./b/../c" becomes "/a/c" without following links.
    return absolute.lexically_normal();
}

std::string with_slash(std::string folder)
{
    // The root stays "/". An empty folder would become the root too, which is why ResizeRun::start
    // refuses an empty output folder beforehand.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace

std::string common_folder(std::span<const std::string> folders)
{
    if (folders.empty())
        return {};
    std::filesystem::path common = absolute_path(folders.front());
    for (const std::string& folder : folders.subspan(1)) {
        const std::filesystem::path path = absolute_path(folder);
        std::filesystem::path shared;
        // Compares whole components, so "/a/Tag 1" and "/a/Tag 10" share "/a" and not part of a
        // name.
        for (auto a = common.begin(), b = path.begin(); a != common.end() && b != path.end() && *a == *b; ++a, ++b)
            shared /= *a;
        common = shared;
    }
    return with_slash(common.string());
}

std::string path_below(const std::string& base, const std::string& entry)
{
    const std::filesystem::path below = absolute_path(entry).lexically_relative(absolute_path(base));
    const std::string text = below.string();
    // Tests for "../" with its slash, so that a file named "..a.jpg" still counts as below the
    // base.
    if (below.empty() || text == "." || text.starts_with("../") || text == "..")
        return file_name_part(entry);
    return text;
}

std::string result_folder_path(const Naming& naming, const std::string& entry)
{
    // replace comes first, here and in output_path, because it overrides whatever output_mode
    // says.
    if (naming.replace || naming.output_mode == OutputMode::prefix)
        return directory_part(entry);
    if (naming.output_mode == OutputMode::new_folder)
        return new_folder_path(entry, naming.name_text);
    // With base "/p/" and output folder "/out", "/p/Urlaub/IMG_1.jpg" goes into "/out/Urlaub/",
    // and a file directly in "/p" into "/out/".
    return with_slash(naming.output_folder) + directory_part(path_below(naming.source_base, entry));
}

std::string result_name(std::string_view result_format, const std::string& entry)
{
    std::string name = file_name_part(entry);
    if (result_format.empty())
        return name;
    name.resize(name.size() - extension_part(name).size());
    return name.append(".").append(result_format);
}

std::string output_path(const Naming& naming, std::string_view result_format, const std::string& entry,
                        const SizeName& size, Language language)
{
    std::string name;
    if (naming.name_pattern.empty()) {
        name = result_name(result_format, entry);
    } else {
        // {ext} is the result format's, or the source's own without its dot.
        std::string ext(result_format);
        // The emptiness test must come before substr(1), which throws on an empty string.
        if (const std::string own = extension_part(file_name_part(entry)); ext.empty() && !own.empty())
            ext = own.substr(1);
        const NameFields fields{name_without_extension(entry), ext, size.seen.width, size.seen.height, size.label};
        name = expand_name_pattern(naming.name_pattern, fields, language);
    }
    if (naming.replace)
        return directory_part(entry) + name;
    if (naming.output_mode == OutputMode::new_folder)
        return new_folder_path(entry, naming.name_text) + "/" + name;
    if (naming.output_mode == OutputMode::output_folder)
        return result_folder_path(naming, entry) + name;
    // Prefix mode: "/a/IMG_1.jpg" with "klein" gives "/a/klein_IMG_1.jpg".
    return directory_part(entry) + naming.name_text + "_" + name;
}

}  // namespace fv
