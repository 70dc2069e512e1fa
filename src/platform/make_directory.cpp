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
    default: return errno_value;
    }
}

void make_directory(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) != 0)
        throw Error(system_error_text(system_error_code(errno)));
}

}  // namespace fv
