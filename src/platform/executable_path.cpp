/*
 * Finds the running program's folder by reading the link Linux keeps at /proc/self/exe.
 */
#include "platform/executable_path.h"

#include <filesystem>

namespace fv {

std::string program_folder()
{
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return exe.parent_path().string() + "/";
}

}  // namespace fv
