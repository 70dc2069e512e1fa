#include "cli/path_list.h"

#include "platform/errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fv::cli {

std::vector<std::string> split_path_list(std::string_view text, bool null_separated)
{
    const char separator = null_separated ? '\0' : '\n';
    std::vector<std::string> paths;
    while (!text.empty()) {
        const auto end = text.find(separator);
        const std::string_view path = text.substr(0, end);
        if (!path.empty())
            paths.emplace_back(path);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return paths;
}

namespace {

// Everything up to the end of fd: a pipe ends when its writer closes it.
std::string read_to_end(int fd)
{
    std::string text;
    char block[4096];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got == 0)
            return text;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Error(IoFailure::stream_read);
        }
        text.append(block, static_cast<std::size_t>(got));
    }
}

}  // namespace

std::string read_path_list(const std::string& path)
{
    if (path == "-")
        return read_to_end(STDIN_FILENO);
    // Not only a regular file: a list handed over as <(find …) is a pipe.
    struct Input {
        int fd;
        ~Input()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } const input{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat info {};
    if (input.fd < 0 || ::fstat(input.fd, &info) != 0 || S_ISDIR(info.st_mode))
        throw Error(IoFailure::cannot_open, cannot_open_file_text(path));
    return read_to_end(input.fd);
}

}  // namespace fv::cli
