#include "platform/result_record.h"

#include "platform/file_io.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fv {

namespace {

// Far above any folder's list (an entry takes some 40 bytes beside its
// name, so this holds about fifty thousand results): a longer one is no
// list of ours, or one grown beyond use, and is taken as absent.
constexpr std::size_t largest_list = 4u << 20;

std::string entry_text(const struct stat& info, const std::string& name)
{
    return std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + " " +
           std::to_string(info.st_mtim.tv_nsec) + " " + name + '\0';
}

// The name of an entry of "size seconds nanoseconds name", or nothing.
std::optional<std::string> listed_name(const std::string& entry, unsigned long long& size, long long& seconds,
                                       long long& nanoseconds)
{
    int name_at = 0;
    // The name follows one space after the numbers and may itself begin with spaces.
    if (std::sscanf(entry.c_str(), "%llu %lld %lld%n", &size, &seconds, &nanoseconds, &name_at) != 3 ||
        static_cast<std::size_t>(name_at) + 1 >= entry.size() || entry[static_cast<std::size_t>(name_at)] != ' ')
        return std::nullopt;
    return entry.substr(static_cast<std::size_t>(name_at) + 1);
}

// A folder's list as read: its text, or none when there is none or it is
// too long to be one (then too_long).
struct ReadList {
    std::string text;
    bool too_long = false;
};

ReadList read_list(int folder, const std::string& name)
{
    ReadList list;
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return list;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        list.too_long = static_cast<std::uint64_t>(info.st_size) > largest_list;
        char block[4096];
        for (ssize_t got; !list.too_long && (got = ::read(fd, block, sizeof block)) != 0;) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            list.text.append(block, static_cast<std::size_t>(got));
            list.too_long = list.text.size() > largest_list;  // grown while read
        }
    }
    ::close(fd);
    if (list.too_long)
        list.text.clear();
    return list;
}

// Runs that share a folder change its list one at a time: a list rewritten
// while another run appends to it would lose that entry. The folder itself is
// locked, as the list is replaced by renaming. A lock not had within a few
// seconds (a run stopped while it held one) or a file system without locks
// leaves the change unguarded.
class ListLock {
public:
    explicit ListLock(const OpenFolder& folder) : fd_(::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        for (int waited = 0; fd_ >= 0 && waited < 3000; ++waited) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR))
                return;
            ::usleep(1000);
        }
    }
    ~ListLock()
    {
        if (fd_ >= 0)
            ::close(fd_);  // and with it the lock
    }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

private:
    int fd_;
};

// Calls take(entry, name, listed) for each whole entry of text, in order.
template <class Take>
void each_entry(const std::string& text, Take take)
{
    // Entries each ended by a NUL, which no file name holds; a last one
    // without it was cut short by a run that was killed.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\0', at);
        if (end == std::string::npos)
            break;
        const std::string entry = text.substr(at, end - at);
        at = end + 1;
        unsigned long long size = 0;
        long long seconds = 0, nanoseconds = 0;
        const std::optional<std::string> name = listed_name(entry, size, seconds, nanoseconds);
        take(entry, name, size, seconds, nanoseconds);
    }
}

// Writes the folder's list again with the entries that still name their
// file as it was listed, less those of the name dropped: entries of files
// gone, replaced or taken off would otherwise pile up run after run. A list
// too long to read is replaced.
void rewrite_list(const OpenFolder& folder, const std::string& dropped)
{
    const ListLock lock(folder);
    const ReadList list = read_list(folder.fd(), result_list_name);
    std::string kept;
    each_entry(list.text, [&](const std::string& entry, const std::optional<std::string>& name,
                              unsigned long long size, long long seconds, long long nanoseconds) {
        struct stat info {};
        if (name && *name != dropped && ::fstatat(folder.fd(), name->c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            static_cast<unsigned long long>(info.st_size) == size && info.st_mtim.tv_sec == seconds &&
            info.st_mtim.tv_nsec == nanoseconds)
            kept.append(entry).push_back('\0');
    });
    if (kept.size() == list.text.size() && !list.too_long)
        return;
    try {
        if (kept.empty())
            ::unlinkat(folder.fd(), result_list_name, 0);
        else
            write_file_atomically(folder, result_list_name,
                                  {reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size()});
    } catch (const std::exception&) {
        // The list stays as it was; a later run tries again.
    }
}

// The attribute of the file the descriptor is opened on, also where only its
// path could be opened (a result made unreadable).
bool has_result_attribute(int fd, bool path_only)
{
    if (!path_only)
        return ::fgetxattr(fd, result_attribute, nullptr, 0) >= 0;
    const std::string through = "/proc/self/fd/" + std::to_string(fd);
    return ::getxattr(through.c_str(), result_attribute, nullptr, 0) >= 0;
}

}  // namespace

bool carries_result_record(const OpenFolder& folder, const std::string& name)
{
    struct stat info {};
    if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return false;
    bool path_only = false;
    int fd = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        path_only = true;
        fd = ::openat(folder.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd >= 0) {
        struct stat opened {};
        // Judged is the file that was looked at, not one put in its place since.
        const bool recorded = ::fstat(fd, &opened) == 0 && opened.st_ino == info.st_ino &&
                              opened.st_dev == info.st_dev && has_result_attribute(fd, path_only);
        ::close(fd);
        if (recorded)
            return true;
    }
    bool listed = false;
    each_entry(read_list(folder.fd(), result_list_name).text,
               [&](const std::string&, const std::optional<std::string>& listed_as, unsigned long long size,
                   long long seconds, long long nanoseconds) {
                   listed |= listed_as == name && size == static_cast<unsigned long long>(info.st_size) &&
                             seconds == info.st_mtim.tv_sec && nanoseconds == info.st_mtim.tv_nsec;
               });
    return listed;
}

bool attach_result_record(int fd, std::string_view source_name)
{
    // An empty value reads as no record on some systems; the name is never empty anyway.
    const std::string value = source_name.empty() ? std::string("-") : std::string(source_name);
    return ::fsetxattr(fd, result_attribute, value.data(), value.size(), 0) == 0;
}

void list_result(const OpenFolder& folder, const std::string& name)
{
    struct stat info {};
    if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    const ListLock lock(folder);
    // Without waiting: a pipe of the list's name would hold the run for ever.
    const int fd = ::openat(folder.fd(), result_list_name,
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return;  // the result stays; a later run takes it for a source, and never writes over it
    struct stat list_info {};
    if (::fstat(fd, &list_info) != 0 || !S_ISREG(list_info.st_mode)) {
        ::close(fd);
        return;
    }
    const std::string entry = entry_text(info, name);
    // One write, so that runs sharing the folder never interleave parts of entries.
    [[maybe_unused]] const ssize_t put = ::write(fd, entry.data(), entry.size());
    ::close(fd);
}

void unlist_result(const OpenFolder& folder, const std::string& name) { rewrite_list(folder, name); }

void tidy_result_list(const OpenFolder& folder) { rewrite_list(folder, {}); }

bool ResultRecords::is_result(const std::string& path)
{
    if (::getxattr(path.c_str(), result_attribute, nullptr, 0) >= 0)
        return true;
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const auto& list = list_of(folder);
    const auto [first, last] = list.equal_range(path.substr(folder.size()));
    if (first == last)
        return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    const Listed found{static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    for (auto entry = first; entry != last; ++entry) {
        if (entry->second == found)
            return true;
    }
    return false;
}

const std::multimap<std::string, ResultRecords::Listed>& ResultRecords::list_of(const std::string& folder)
{
    const auto known = lists_.find(folder);
    if (known != lists_.end())
        return known->second;
    std::multimap<std::string, Listed>& list = lists_[folder];
    each_entry(read_list(AT_FDCWD, folder + result_list_name).text,
               [&list](const std::string&, const std::optional<std::string>& name, unsigned long long size,
                       long long seconds, long long nanoseconds) {
                   if (name)
                       list.emplace(*name, Listed{size, static_cast<std::int64_t>(seconds),
                                                  static_cast<std::int64_t>(nanoseconds)});
               });
    return list;
}

}  // namespace fv
