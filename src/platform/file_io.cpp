#include "platform/file_io.h"

#include "platform/errors.h"
#include "platform/make_directory.h"
#include "platform/result_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

std::optional<FileBytes> read_regular_file(const std::string& path)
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
    std::size_t capacity = static_cast<std::size_t>(info.st_size);
    MallocBytes bytes = allocate_bytes(capacity, ByteFill::any);
    std::size_t filled = 0;
    std::uint8_t more[4096];
    for (;;) {
        const bool full = filled == capacity;
        const ssize_t got = full ? ::read(file.get(), more, sizeof more)
                                 : ::read(file.get(), bytes.get() + filled, capacity - filled);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Error(IoFailure::stream_read);
        }
        if (full) {
            capacity = std::max(2 * capacity, capacity + sizeof more);
            MallocBytes larger = allocate_bytes(capacity, ByteFill::any);
            if (filled > 0)
                std::memcpy(larger.get(), bytes.get(), filled);
            std::memcpy(larger.get() + filled, more, static_cast<std::size_t>(got));
            bytes = std::move(larger);
        }
        filled += static_cast<std::size_t>(got);
    }
    return FileBytes(std::move(bytes), filled);
}

std::vector<std::uint8_t> read_whole_file(const std::string& path)
{
    // A fifo or device named like an image would block or never end; refuse it like a missing file.
    const std::optional<FileBytes> bytes = read_regular_file(path);
    if (!bytes)
        throw Error(IoFailure::cannot_open, cannot_open_file_text(path));
    return {bytes->data(), bytes->data() + bytes->size()};
}

OpenFolder::OpenFolder(const std::string& path, Links links)
    : path_(path.empty() || path.back() == '/' ? path : path + "/")
{
    // A trailing "/" would make the system follow a link whatever the flags say.
    std::string opened = path.empty() ? std::string(".") : path;
    // Stops at one character so that "/" itself survives; "pics//" becomes "pics".
    while (opened.size() > 1 && opened.back() == '/')
        opened.pop_back();
    const int no_follow = links == Links::refuse ? O_NOFOLLOW : 0;
    fd_ = ::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | no_follow);
    // The failed open alone does not tell a refused link from a missing folder, so the path is
    // examined once more without following it.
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

constexpr std::string_view temporary_start = ".fv-", temporary_end = ".tmp", note_end = ".name";
constexpr std::size_t temporary_digits = 16;

// Exactly what TemporaryFile names its files: ".fv-", 16 lower-case hex
// digits, and end (".tmp" for the file, ".name" for its note).
bool is_temporary_name(std::string_view name, std::string_view end = temporary_end)
{
    if (name.size() != temporary_start.size() + temporary_digits + end.size() || !name.starts_with(temporary_start) ||
        !name.ends_with(end))
        return false;
    const std::string_view digits = name.substr(temporary_start.size(), temporary_digits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string note_name_of(std::string_view temporary)
{
    return std::string(temporary.substr(0, temporary.size() - temporary_end.size())).append(note_end);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool older_than(const timespec& changed, const timespec& before)
{
    return changed.tv_sec < before.tv_sec || (changed.tv_sec == before.tv_sec && changed.tv_nsec < before.tv_nsec);
}

// Writes all of text to fd and closes it; false when any of it fails.
bool write_and_close(int fd, std::string_view text, bool sync)
{
    bool written = true;
    while (written && !text.empty()) {
        const ssize_t put = ::write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR)
            continue;
        written = put > 0;
        if (written)
            text.remove_prefix(static_cast<std::size_t>(put));
    }
    written = written && (!sync || ::fsync(fd) == 0);
    return ::close(fd) == 0 && written;
}

// Renames from to name inside the folder only while no entry has that name.
bool rename_if_free(int folder, const char* from, const char* name)
{
    int renamed = ::renameat2(folder, from, folder, name, RENAME_NOREPLACE);
    // Some file systems cannot be asked so; the name was found free a moment ago.
    if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
        struct stat info {};
        if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            renamed = ::renameat(folder, from, folder, name);
    }
    return renamed == 0;
}

// Closes the temporary file and removes it unless it was renamed into place.
// From its creation to its end it holds a lock on it: another process
// tidying the folder then knows it is in use, not left by a killed run.
class TemporaryFile {
public:
    TemporaryFile(const OpenFolder& folder, const std::string& beside) : folder_(folder.fd())
    {
        std::random_device random;
        // Hidden and short, so a long result name cannot make it too long.
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            char name[40];
            std::snprintf(name, sizeof name, ".fv-%08x%08x.tmp", random(), random());
            const int fd = ::openat(folder_, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0)
                break;
            if (!hold(fd, name)) {
                ::close(fd);  // another process's now, or gone: not ours to remove
                continue;
            }
            // The lock lives on in a copy of the descriptor once writing closes the first.
            lock_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (lock_ < 0) {
                ::unlinkat(folder_, name, 0);
                ::close(fd);
                break;
            }
            name_ = name;
            fd_ = fd;
        }
        if (fd_ < 0)
            throw Error(IoFailure::cannot_create, cannot_create_file_text(folder.path() + beside));
    }
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!name_.empty())
            ::unlinkat(folder_, name_.c_str(), 0);
        if (!note_.empty())
            ::unlinkat(folder_, note_.c_str(), 0);
        if (lock_ >= 0)
            ::close(lock_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Needs the descriptor still open, so it must come before write().
    bool record(std::string_view record) { return attach_result_record(fd_, record); }

    // With sync, the bytes are on the disk when this returns.
    void write(std::span<const std::uint8_t> bytes, bool sync = false)
    {
        // One call may take only part of the bytes; the span shrinks by what was taken until none
        // are left. A result of 0 counts as failure, since retrying it might never end.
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
        // The descriptor is given up before closing, so that the destructor does not close the
        // same number a second time when close reports an error.
        const int fd = fd_;
        fd_ = -1;
        // A full disk may show only now, on network and delayed-allocation file systems.
        if (::close(fd) != 0)
            throw Error(IoFailure::stream_write);
    }

    // Beside the temporary, the name of the source it stands in for and the
    // name it is to take, so that a later run can finish what a killed one began.
    void note(const std::string& source, const std::string& name, const std::string& shown)
    {
        const std::string note = note_name_of(name_);
        const int fd = ::openat(folder_, note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            throw Error(IoFailure::cannot_create, cannot_create_file_text(shown));
        note_ = note;
        if (!write_and_close(fd, source + '\0' + name + '\0', true))
            throw Error(IoFailure::stream_write);
    }

    void rename_to(const std::string& name, const std::string& shown)
    {
        if (::renameat(folder_, name_.c_str(), folder_, name.c_str()) != 0)
            throw Error(IoFailure::cannot_create, cannot_create_file_text(shown));
        name_.clear();
    }

    // Takes the name only while no entry has it.
    void rename_to_free(const std::string& name, const std::string& shown)
    {
        if (!rename_if_free(folder_, name_.c_str(), name.c_str()))
            throw Error(IoFailure::cannot_create, cannot_create_file_text(shown));
        name_.clear();
    }

    // Leaves the temporary and its note where they are, for a later run.
    void keep()
    {
        name_.clear();
        note_.clear();
    }

    // Works by name because write() has closed the descriptor, and must follow it, as writing
    // would move the modification time again.
    void set_times(const timespec (&times)[2])
    {
        if (::utimensat(folder_, name_.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            throw system_failure(errno);
    }

private:
    // Locks the file just made, and makes sure the name is still its own:
    // a tidying process may have taken it for stale in between.
    bool hold(int fd, const char* name) const
    {
        // A file system without locks keeps its temporaries from every tidying alike.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            return false;
        struct stat own {}, named {};
        return ::fstat(fd, &own) == 0 && ::fstatat(folder_, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
               same_file(own, named);
    }

    int folder_;
    std::string name_;
    std::string note_;
    int fd_ = -1;
    int lock_ = -1;
};

// Keeps the slash: "a/b/c.png" gives "a/b/", and "c.png" gives an empty string, which OpenFolder
// takes as the current folder.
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

NameState name_state(const OpenFolder& folder, const std::string& name, FileIdentity* identity)
{
    struct stat info {};
    if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? NameState::free : NameState::unusable;
    if (identity != nullptr)
        *identity = {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
    return NameState::taken;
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
                           std::string_view record, Existing existing)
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
    if (existing == Existing::keep)
        file.rename_to_free(name, shown);
    else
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
    // Whatever can refuse the name refuses it while the source is still in place.
    if (name != source && name_state(folder, name) != NameState::free)
        throw Error(IoFailure::cannot_create, cannot_create_file_text(shown));
    TemporaryFile file(folder, name);
    file.write(bytes, true);
    if (keep_times) {
        const timespec times[2] = {original.st_atim, original.st_mtim};
        file.set_times(times);
    }
    file.note(source, name, shown);
    set_aside();
    try {
        file.rename_to_free(name, shown);
    } catch (const Error&) {
        // The source is gone: while its place is free, the picture waits in
        // the temporary for a later run to put it there.
        if (name_state(folder, name) == NameState::free)
            file.keep();
        throw;
    }
}

namespace {

// The names a replacement's note holds: the source set aside and the name
// its picture is to take. False for a note cut short or not of ours.
bool read_note(int folder, const char* note, std::string& source, std::string& name)
{
    const int fd = ::openat(folder, note, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[2 * 256 + 2];
    std::size_t filled = 0;
    for (ssize_t got; filled < sizeof text && (got = ::read(fd, text + filled, sizeof text - filled)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    const std::string_view all(text, filled);
    const std::size_t end = all.find('\0');
    if (end == std::string_view::npos || all.size() < end + 2 || all.back() != '\0')
        return false;
    source = all.substr(0, end);
    name = all.substr(end + 1, all.size() - end - 2);
    const auto plain = [](const std::string& n) {
        return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos && n.find('\0') == std::string::npos;
    };
    return plain(source) && plain(name);
}

// A stale temporary of a replacement whose source was set aside while its
// name is still free takes that name; any other stale temporary goes.
void tidy_temporary(const OpenFolder& folder, const std::string& temporary, const timespec& before)
{
    const int fd = ::openat(folder.fd(), temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat own {}, named {};
    // A lock that cannot be had is a writer's that still lives (or a file system without locks).
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &own) == 0 && S_ISREG(own.st_mode) &&
        older_than(own.st_mtim, before) &&
        ::fstatat(folder.fd(), temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(own, named)) {
        const std::string note = note_name_of(temporary);
        std::string source, name;
        const bool replacing = read_note(folder.fd(), note.c_str(), source, name);
        const bool set_aside = replacing && name_state(folder, name) == NameState::free &&
                               (source == name || name_state(folder, source) == NameState::free);
        if (set_aside ? rename_if_free(folder.fd(), temporary.c_str(), name.c_str())
                      : ::unlinkat(folder.fd(), temporary.c_str(), 0) == 0)
            ::unlinkat(folder.fd(), note.c_str(), 0);
    }
    ::close(fd);
}

}  // namespace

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
    std::vector<std::string> temporaries, notes;
    while (const dirent* entry = ::readdir(entries)) {
        if (is_temporary_name(entry->d_name))
            temporaries.emplace_back(entry->d_name);
        else if (is_temporary_name(entry->d_name, note_end))
            notes.emplace_back(entry->d_name);
    }
    ::closedir(entries);
    for (const std::string& temporary : temporaries)
        tidy_temporary(folder, temporary, before);
    // A note without its temporary is what a replacement killed after it
    // was done leaves: its writer makes the temporary first and removes the note last.
    for (const std::string& note : notes) {
        const std::string temporary = std::string(note.substr(0, note.size() - note_end.size())).append(temporary_end);
        struct stat info {};
        if (name_state(folder, temporary) == NameState::free &&
            ::fstatat(folder.fd(), note.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            older_than(info.st_mtim, before))
            ::unlinkat(folder.fd(), note.c_str(), 0);
    }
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
