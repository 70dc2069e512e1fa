// Wildcard search of one folder, in the order the file system lists it.
#pragma once

#include <string>
#include <string_view>

namespace fv {

// Matches name against a mask of "*" and "?" without regard to ASCII letter case.
bool matches_mask(std::string_view name, std::string_view mask);

struct FolderEntry {
    std::string name;
    bool is_directory = false;  // after following a symbolic link
    bool is_file = false;       // a regular file, after following a symbolic link
};

// Walks the entries of one folder whose names match a mask. "." and ".." are
// never reported; entries that are neither a regular file nor a folder (fifos,
// devices, dangling links) are skipped. A folder that cannot be read yields
// nothing. The search is closed when the object goes.
class FolderSearch {
public:
    FolderSearch(const std::string& folder, std::string mask);
    ~FolderSearch();
    FolderSearch(const FolderSearch&) = delete;
    FolderSearch& operator=(const FolderSearch&) = delete;

    // The next match, or false at the end.
    bool next(FolderEntry& entry);

private:
    std::string folder_;
    std::string mask_;
    void* dir_ = nullptr;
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
