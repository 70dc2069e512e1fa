/*
 * Lists the names in one folder that match a wildcard mask and hands them out in sorted order. The
 * constructor reads the folder in one go and closes it, so next() walks stored names and examines
 * a file only when its turn comes. A name that has vanished by then is passed over.
 */
#include "platform/folder_search.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace fv {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool matches_mask(std::string_view name, std::string_view mask)
{
    // Iterative glob with one backtrack point: linear enough for file names.
    std::size_t n = 0, m = 0;
    // star is the last "*" met and resume the first character it has not swallowed. With "abcbd"
    // against "a*bd", the "d" fails at "c", so matching restarts after the star at index 2, then
    // 3, where "bd" fits.
    std::size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || lower(mask[m]) == lower(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            resume = n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

FolderSearch::FolderSearch(const std::string& folder, const std::string& mask) : folder_(folder)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    while (const dirent* found = ::readdir(dir)) {
        const std::string_view name = found->d_name;
        if (name != "." && name != ".." && matches_mask(name, mask))
            names_.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names_.begin(), names_.end());
}

bool FolderSearch::next(FolderEntry& entry)
{
    while (next_ < names_.size()) {
        const std::string& name = names_[next_++];
        // Joined without a separator: the folder must end in "/" or be empty, which means the
        // current folder.
        const std::string path = folder_ + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        // Taken before stat() overwrites info with the link's target, which decides the two flags
        // below.
        entry.is_link = S_ISLNK(info.st_mode);
        if (entry.is_link && ::stat(path.c_str(), &info) != 0)
            continue;
        entry.name = name;
        entry.is_directory = S_ISDIR(info.st_mode);
        entry.is_file = S_ISREG(info.st_mode);
        if (entry.is_directory || entry.is_file)
            return true;
    }
    return false;
}

bool file_identity(const std::string& path, FileIdentity& identity)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    identity = {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
    return true;
}

}  // namespace fv
