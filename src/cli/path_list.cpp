#include "cli/path_list.h"

#include "platform/errors.h"
#include "platform/file_io.h"

#include <cerrno>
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

std::string read_path_list(const std::string& path)
{
    if (path != "-") {
        const std::vector<std::uint8_t> bytes = read_whole_file(path);
        return {bytes.begin(), bytes.end()};
    }
    std::string text;
    char block[4096];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, block, sizeof block);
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

}  // namespace fv::cli
