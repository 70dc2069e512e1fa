// Every file below a folder with its bytes, to compare what a run left.
#pragma once

#include "support/temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fv::test {

// By each file's path within folder.
inline std::map<std::string, std::vector<std::uint8_t>> file_tree(const std::filesystem::path& folder)
{
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = read_file(entry.path());
    return files;
}

}  // namespace fv::test
