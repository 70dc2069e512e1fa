#include "platform/file_io.h"

#include "platform/errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fv {

namespace {

class InputFd {
public:
    explicit InputFd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~InputFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    InputFd(const InputFd&) = delete;
    InputFd& operator=(const InputFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::vector<std::uint8_t> read_whole_file(const std::string& path)
{
    InputFd file(path);
    struct stat info {};
    // A fifo or device named like an image would block or never end; refuse it like a missing file.
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw Error(cannot_open_file_text(path));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t block[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), block, sizeof block);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Error(stream_read_error_text);
        }
        bytes.insert(bytes.end(), block, block + got);
    }
    return bytes;
}

OutputFile::OutputFile(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666))
{
    if (fd_ < 0)
        throw Error(cannot_create_file_text(path));
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void OutputFile::write(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw Error(stream_write_error_text);
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
}

void OutputFile::close()
{
    if (fd_ < 0)
        return;
    const int fd = fd_;
    fd_ = -1;
    // A full disk may show only now, on network and delayed-allocation file systems.
    if (::close(fd) != 0)
        throw Error(stream_write_error_text);
}

}  // namespace fv
