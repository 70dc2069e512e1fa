// Wildcard search of one folder, in name order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fv {

// Matches name against a mask of "*" and "?" without regard to ASCII letter case.
bool matches_mask(std::string_view name, std::string_view mask);

struct FolderEntry {
    std::string name;
    bool is_directory = false;  // after following a symbolic link
    bool is_file = false;       // a regular file, after following a symbolic link
    bool is_link = false;       // the name itself is a symbolic link
};

// Walks the entries of one folder whose names match a mask, in bytewise name
// order (the file system's own order differs between machines). "." and ".." are
// never reported; entries that are neither a regular file nor a folder (fifos,
// devices, dangling links) are skipped. A folder that cannot be read yields
// nothing. The names are listed when the search is made.
class FolderSearch {
public:
    FolderSearch(const std::string& folder, const std::string& mask);

    // The next match, or false at the end.
    bool next(FolderEntry& entry);

private:
    std::string folder_;
    std::vector<std::string> names_;  // the matching names, sorted
    std::size_t next_ = 0;
};

// The identity of a file or folder on disk, to notice one reached again by another path.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// False when the path cannot be examined.
bool file_identity(const std::string& path, FileIdentity& identity);

}  // namespace fv
