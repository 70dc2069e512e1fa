#include "platform/file_io.h"

#include "platform/errors.h"
#include "platform/make_directory.h"

#include <cerrno>
#include <cstdio>
#include <random>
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
        throw Error(IoFailure::cannot_open, cannot_open_file_text(path));
    // Straight into the result; a file that grows meanwhile is read to its end.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    std::uint8_t more[4096];
    for (;;) {
        const bool full = filled == bytes.size();
        const ssize_t got = full ? ::read(file.get(), more, sizeof more)
                                 : ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Error(IoFailure::stream_read);
        }
        if (full)
            bytes.insert(bytes.end(), more, more + got);
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

namespace {

// Closes the temporary file and removes it unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& beside)
    {
        const auto slash = beside.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : beside.substr(0, slash + 1);
        std::random_device random;
        // Hidden and short, so a long result name cannot make it too long.
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            char name[40];
            std::snprintf(name, sizeof name, ".fv-%08x%08x.tmp", random(), random());
            path_ = folder + name;
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST)
                break;
        }
        if (fd_ < 0)
            throw Error(IoFailure::cannot_create, cannot_create_file_text(beside));
    }
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void write(std::span<const std::uint8_t> bytes)
    {
        while (!bytes.empty()) {
            const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                throw Error(IoFailure::stream_write);
            bytes = bytes.subspan(static_cast<std::size_t>(put));
        }
        const int fd = fd_;
        fd_ = -1;
        // A full disk may show only now, on network and delayed-allocation file systems.
        if (::close(fd) != 0)
            throw Error(IoFailure::stream_write);
    }

    void rename_to(const std::string& path)
    {
        if (::rename(path_.c_str(), path.c_str()) != 0)
            throw Error(IoFailure::cannot_create, cannot_create_file_text(path));
        path_.clear();
    }

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace

void write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes)
{
    // Renaming would replace what may not be written, or a folder or device
    // that is no picture; refuse it as opening it would.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || ::access(path.c_str(), W_OK) != 0))
        throw Error(IoFailure::cannot_create, cannot_create_file_text(path));
    TemporaryFile file(path);
    file.write(bytes);
    file.rename_to(path);
}

void copy_file_times(const std::string& from, const std::string& to)
{
    struct stat source {};
    if (::stat(from.c_str(), &source) != 0)
        throw system_failure(errno);
    const timespec times[2] = {source.st_atim, source.st_mtim};
    if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0)
        throw system_failure(errno);
}

}  // namespace fv
