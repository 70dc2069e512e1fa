/*
 * Answers what a path is, following a link or looking at the link itself, and creates folders.
 */
#include "platform/make_directory.h"

#include "platform/errors.h"

#include <cerrno>
#include <sys/stat.h>

namespace fv {

bool directory_exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_symbolic_link(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Makes one level only: a missing parent or an existing path throws.
void make_directory(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) != 0)
        throw system_failure(errno);
}

}  // namespace fv
