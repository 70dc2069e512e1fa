#include "platform/file_io.h"

#include "platform/errors.h"
#include "platform/make_directory.h"
#include "platform/result_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fv {

namespace {

class InputFd {
public:
    explicit InputFd(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY))
    {
    }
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

std::optional<std::vector<std::uint8_t>> read_regular_file(const std::string& path)
{
    // Opening a device may do something of its own (a tape rewinds); one seen beforehand is not opened at all.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw Error(IoFailure::cannot_open, cannot_open_file_text(path));
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    InputFd file(path);
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0)
        throw Error(IoFailure::cannot_open, cannot_open_file_text(path));
    // Swapped for a fifo meanwhile: it was opened without waiting, and is not read.
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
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

std::vector<std::uint8_t> read_whole_file(const std::string& path)
{
    // A fifo or device named like an image would block or never end; refuse it like a missing file.
    std::optional<std::vector<std::uint8_t>> bytes = read_regular_file(path);
    if (!bytes)
        throw Error(IoFailure::cannot_open, cannot_open_file_text(path));
    return std::move(*bytes);
}

OpenFolder::OpenFolder(const std::string& path, Links links)
    : path_(path.empty() || path.back() == '/' ? path : path + "/")
{
    // A trailing "/" would make the system follow a link whatever the flags say.
    std::string opened = path.empty() ? std::string(".") : path;
    while (opened.size() > 1 && opened.back() == '/')
        opened.pop_back();
    const int no_follow = links == Links::refuse ? O_NOFOLLOW : 0;
    fd_ = ::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | no_follow);
    if (fd_ < 0 && links == Links::refuse) {
        struct stat info {};
        is_link_ = ::lstat(opened.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    }
}

OpenFolder::~OpenFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

namespace {

constexpr std::string_view temporary_start = ".fv-", temporary_end = ".tmp";
constexpr std::size_t temporary_digits = 16;

// Exactly what TemporaryFile names its files: ".fv-", 16 lower-case hex digits, ".tmp".
bool is_temporary_name(std::string_view name)
{
    if (name.size() != temporary_start.size() + temporary_digits + temporary_end.size() ||
        !name.starts_with(temporary_start) || !name.ends_with(temporary_end))
        return false;
    const std::string_view digits = name.substr(temporary_start.size(), temporary_digits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Closes the temporary file and removes it unless it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile(const OpenFolder& folder, const std::string& beside) : folder_(folder.fd())
    {
        std::random_device random;
        // Hidden and short, so a long result name cannot make it too long.
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            char name[40];
            std::snprintf(name, sizeof name, ".fv-%08x%08x.tmp", random(), random());
            name_ = name;
            fd_ = ::openat(folder_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST)
                break;
        }
        if (fd_ < 0) {
            name_.clear();
            throw Error(IoFailure::cannot_create, cannot_create_file_text(folder.path() + beside));
        }
    }
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!name_.empty())
            ::unlinkat(folder_, name_.c_str(), 0);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool record(std::string_view record) { return attach_result_record(fd_, record); }

    // With sync, the bytes are on the disk when this returns.
    void write(std::span<const std::uint8_t> bytes, bool sync = false)
    {
        while (!bytes.empty()) {
            const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                throw Error(IoFailure::stream_write);
            bytes = bytes.subspan(static_cast<std::size_t>(put));
        }
        if (sync && ::fsync(fd_) != 0)
            throw Error(IoFailure::stream_write);
        const int fd = fd_;
        fd_ = -1;
        // A full disk may show only now, on network and delayed-allocation file systems.
        if (::close(fd) != 0)
            throw Error(IoFailure::stream_write);
    }

    void rename_to(const std::string& name, const std::string& shown)
    {
        if (::renameat(folder_, name_.c_str(), folder_, name.c_str()) != 0)
            throw Error(IoFailure::cannot_create, cannot_create_file_text(shown));
        name_.clear();
    }

    // Takes the name only while no file has it.
    void rename_to_free(const std::string& name, const std::string& shown)
    {
        int renamed = ::renameat2(folder_, name_.c_str(), folder_, name.c_str(), RENAME_NOREPLACE);
        // Some file systems cannot be asked so; the name was found free a moment ago.
        if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
            struct stat info {};
            if (::fstatat(folder_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
                renamed = ::renameat(folder_, name_.c_str(), folder_, name.c_str());
        }
        if (renamed != 0)
            throw Error(IoFailure::cannot_create, cannot_create_file_text(shown));
        name_.clear();
    }

    void set_times(const timespec (&times)[2])
    {
        if (::utimensat(folder_, name_.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            throw system_failure(errno);
    }

private:
    int folder_;
    std::string name_;
    int fd_ = -1;
};

std::string folder_part(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool file_identity(const OpenFolder& folder, const std::string& name, FileIdentity& identity)
{
    struct stat info {};
    if (::fstatat(folder.fd(), name.c_str(), &info, 0) != 0)
        return false;
    identity = {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
    return true;
}

void write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes)
{
    const std::string folder_path = folder_part(path);
    const OpenFolder folder(folder_path, OpenFolder::Links::follow);
    if (!folder.is_open())
        throw Error(IoFailure::cannot_create, cannot_create_file_text(path));
    write_file_atomically(folder, path.substr(folder_path.size()), bytes);
}

bool write_file_atomically(const OpenFolder& folder, const std::string& name, std::span<const std::uint8_t> bytes,
                           std::string_view record)
{
    const std::string shown = folder.path() + name;
    // Renaming would replace what may not be written, or a folder or device
    // that is no picture; refuse it as opening it would.
    struct stat info {};
    if (::fstatat(folder.fd(), name.c_str(), &info, 0) == 0 &&
        (!S_ISREG(info.st_mode) || ::faccessat(folder.fd(), name.c_str(), W_OK, 0) != 0))
        throw Error(IoFailure::cannot_create, cannot_create_file_text(shown));
    TemporaryFile file(folder, name);
    const bool recorded = record.empty() || file.record(record);
    file.write(bytes);
    file.rename_to(name, shown);
    return recorded;
}

void replace_file(const OpenFolder& folder, const std::string& source, const std::string& name,
                  std::span<const std::uint8_t> bytes, bool keep_times, const std::function<void()>& set_aside)
{
    const std::string shown = folder.path() + name;
    struct stat original {};
    if (::fstatat(folder.fd(), source.c_str(), &original, 0) != 0 || !S_ISREG(original.st_mode))
        throw Error(IoFailure::cannot_open, cannot_open_file_text(folder.path() + source));
    TemporaryFile file(folder, name);
    file.write(bytes, true);
    if (keep_times) {
        const timespec times[2] = {original.st_atim, original.st_mtim};
        file.set_times(times);
    }
    set_aside();
    file.rename_to_free(name, shown);
}

void remove_stale_temporaries(const OpenFolder& folder, const timespec& before)
{
    const int listing = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        if (!is_temporary_name(entry->d_name))
            continue;
        struct stat info {};
        if (::fstatat(folder.fd(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        const timespec& changed = info.st_mtim;
        if (changed.tv_sec < before.tv_sec || (changed.tv_sec == before.tv_sec && changed.tv_nsec < before.tv_nsec))
            ::unlinkat(folder.fd(), entry->d_name, 0);
    }
    ::closedir(entries);
}

void copy_file_times(const std::string& from, const OpenFolder& folder, const std::string& name)
{
    struct stat source {};
    if (::stat(from.c_str(), &source) != 0)
        throw system_failure(errno);
    const timespec times[2] = {source.st_atim, source.st_mtim};
    if (::utimensat(folder.fd(), name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw system_failure(errno);
}

}  // namespace fv
