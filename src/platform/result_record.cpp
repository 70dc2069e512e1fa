#include "platform/result_record.h"

#include "platform/file_io.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fv {

namespace {

// A list larger than this is no list of ours; it is not read.
constexpr std::size_t largest_list = 64u << 20;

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

std::string read_list(int folder, const std::string& name)
{
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::string text;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= largest_list) {
        char block[4096];
        for (ssize_t got; (got = ::read(fd, block, sizeof block)) != 0 && text.size() <= largest_list;) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            text.append(block, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return text;
}

// Calls found(name, size, seconds, nanoseconds) for each entry of a list's text.
template <typename Found>
void for_each_listed(const std::string& text, Found found)
{
    // Entries of "size seconds nanoseconds name", each ended by a NUL, which no file name holds.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\0', at);
        if (end == std::string::npos)
            break;  // cut short by a run that was killed
        const std::string entry = text.substr(at, end - at);
        at = end + 1;
        unsigned long long size = 0;
        long long seconds = 0, nanoseconds = 0;
        if (std::optional<std::string> name = listed_name(entry, size, seconds, nanoseconds))
            found(*name, size, seconds, nanoseconds);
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
    for_each_listed(read_list(folder.fd(), result_list_name),
                    [&](const std::string& listed_as, unsigned long long size, long long seconds, long long nanoseconds) {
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
    const int fd =
        ::openat(folder.fd(), result_list_name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return;  // the result stays; a later run takes it for a source, and never writes over it
    const std::string entry = entry_text(info, name);
    // One write, so that runs sharing the folder never interleave parts of entries.
    [[maybe_unused]] const ssize_t put = ::write(fd, entry.data(), entry.size());
    ::close(fd);
}

void unlist_result(const OpenFolder& folder, const std::string& name)
{
    const std::string text = read_list(folder.fd(), result_list_name);
    std::string kept;
    // Entries each ended by a NUL, which no file name holds.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\0', at);
        if (end == std::string::npos)
            break;
        const std::string entry = text.substr(at, end - at);
        at = end + 1;
        unsigned long long size = 0;
        long long seconds = 0, nanoseconds = 0;
        if (listed_name(entry, size, seconds, nanoseconds) != name)
            kept.append(entry).push_back('\0');
    }
    if (kept.size() == text.size())
        return;
    try {
        write_file_atomically(folder, result_list_name,
                              {reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size()});
    } catch (const std::exception&) {
        // Unlisted or not, the file stays; a later run may then leave it out.
    }
}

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
    for_each_listed(read_list(AT_FDCWD, folder + result_list_name),
                    [&](const std::string& name, unsigned long long size, long long seconds, long long nanoseconds) {
                        list.emplace(name, Listed{size, static_cast<std::int64_t>(seconds),
                                                  static_cast<std::int64_t>(nanoseconds)});
                    });
    return list;
}

}  // namespace fv
