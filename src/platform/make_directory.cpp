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

namespace {

// 0 for an errno that maps onto none of the named codes.
int system_error_code(int errno_value)
{
    switch (errno_value) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS: return 5;
    case ENOSPC:
    case EDQUOT: return 101;
    case EEXIST: return 183;
    default: return 0;
    }
}

}  // namespace

std::string errno_text(int errno_value)
{
    const int code = system_error_code(errno_value);
    // An unlisted errno must not read as a named code that shares its number (EIO is 5).
    return code != 0 ? system_error_text(code) : io_error_text(errno_value);
}

void make_directory(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) != 0)
        throw Error(errno_text(errno));
}

}  // namespace fv
