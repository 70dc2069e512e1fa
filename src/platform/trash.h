// Moving a file to the desktop's trash, where the file manager can restore it.
#pragma once

#include "platform/errors.h"
#include "platform/folder_search.h"

#include <map>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace fv {

enum class TrashFailure {
    not_found = 1,  // "File not found"
    access_denied,  // "File access denied": no permission, or a read-only file system
    no_trash,       // "Its file system has no trash": none can be made there
    disk_full,      // "Disk full": the trash's record of the file cannot be written
    failed,         // anything else, with the system's own reason
};

const std::error_category& trash_failures() noexcept;
std::error_code make_error_code(TrashFailure failure) noexcept;

// Moves the file at path to the freedesktop.org trash: the user's own, or the
// one on the file's file system where that is another. The file is never
// deleted: where the trash cannot take it, it stays as it was and this fails
// with "Cannot move PATH to the trash: REASON".
void move_to_trash(const std::string& path);

// The user's trash folders, whose files were deleted and are never sources:
// the home trash ($XDG_DATA_HOME/Trash, ~/.local/share/Trash by default), and
// .Trash-UID and .Trash/UID at the top of each mount. Known by device and
// inode, so that one reached by another path (a link, a bind mount) is known
// too. A mount's trash is looked for only once a folder on its device is
// asked about, so that no other file system (a network share that hangs, an
// automount) is touched.
class TrashFolders {
public:
    TrashFolders();

    // Whether the folder of this identity is one of them.
    bool is_trash(const FileIdentity& folder);
    // Whether path, followed through links, is one of them or lies inside one.
    bool holds(const std::string& path);

private:
    const std::vector<FileIdentity>& trash_on(unsigned long long device);

    std::vector<FileIdentity> home_;
    std::multimap<unsigned long long, std::string> mount_tops_;  // by device
    std::map<unsigned long long, std::vector<FileIdentity>> on_device_;
    std::unordered_set<std::string> outside_;  // folders known to lie in no trash
};

}  // namespace fv

template <>
struct std::is_error_code_enum<fv::TrashFailure> : std::true_type {};
