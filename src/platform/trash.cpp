/*
 * Moves files to the desktop's trash through GIO and recognises folders that belong to a trash. A
 * failed move becomes one of a few causes, thrown as an Error with a readable reason. For
 * recognition, the constructor notes the home trash and the mount points, and trash folders on a
 * device are looked up when a folder there is first asked about. holds() climbs from a path
 * towards the root, testing each folder by device and inode, and remembers those found to be
 * outside.
 */
#include "platform/trash.h"

#include "platform/owned.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <gio/gio.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fv {

namespace {

std::string failure_text(TrashFailure failure)
{
    switch (failure) {
    case TrashFailure::not_found: return system_error_text(2);
    case TrashFailure::access_denied: return system_error_text(5);
    case TrashFailure::no_trash: return "Its file system has no trash";
    case TrashFailure::disk_full: return system_error_text(101);
    case TrashFailure::failed: return "Cannot move the file to the trash";
    }
    return "Trash error";
}

TrashFailure failure_of(const GError& error)
{
    // GError codes are numbered separately in each domain, so the cases below mean something only
    // for G_IO_ERROR.
    if (error.domain != G_IO_ERROR)
        return TrashFailure::failed;
    switch (error.code) {
    case G_IO_ERROR_NOT_FOUND: return TrashFailure::not_found;
    case G_IO_ERROR_PERMISSION_DENIED:
    case G_IO_ERROR_READ_ONLY: return TrashFailure::access_denied;
    // GIO says so for a file system without a trash, one where none can be
    // made, and a trash it cannot rename into.
    case G_IO_ERROR_NOT_SUPPORTED: return TrashFailure::no_trash;
    case G_IO_ERROR_NO_SPACE: return TrashFailure::disk_full;
    default: return TrashFailure::failed;
    }
}

}  // namespace

const std::error_category& trash_failures() noexcept
{
    // Error codes compare their categories by address, so every caller must get this same object.
    static const FailureCategory<TrashFailure> category("trash", failure_text);
    return category;
}

std::error_code make_error_code(TrashFailure failure) noexcept
{
    return {static_cast<int>(failure), trash_failures()};
}

void move_to_trash(const std::string& path)
{
    const Owned<GFile, g_object_unref> file(g_file_new_for_path(path.c_str()));
    GError* raw_error = nullptr;
    if (g_file_trash(file.get(), nullptr, &raw_error))
        return;
    // Owned from here, so the error is freed when the throw below leaves; its message is copied
    // into reason before that.
    const Owned<GError, g_error_free> error(raw_error);
    const TrashFailure failure = error ? failure_of(*error) : TrashFailure::failed;
    // GIO's own text only where no cause of ours says it better.
    const std::string reason =
        failure == TrashFailure::failed && error ? std::string(error->message) : failure_text(failure);
    throw Error(failure, "Cannot move " + path + " to the trash: " + reason);
}

namespace {

bool folder_identity(const std::string& path, bool follow, FileIdentity& identity)
{
    struct stat info {};
    // Without follow, a link to a folder fails the S_ISDIR test, as lstat() describes the link
    // itself. On failure identity is left untouched.
    if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0 || !S_ISDIR(info.st_mode))
        return false;
    identity = {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
    return true;
}

std::string user_data_folder()
{
    // A relative XDG_DATA_HOME is to be ignored, as GIO does.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return data;
    const char* home = std::getenv("HOME");
    // The user database is asked only when HOME is unset or empty. If that gives no folder either,
    // the result is empty and the constructor records no home trash.
    if (home == nullptr || home[0] == '\0') {
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    return home != nullptr ? std::string(home) + "/.local/share" : std::string();
}

// A mount point as the kernel lists it, with space, tab, newline and "\\" written as octal escapes.
std::string unescaped(const std::string& field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A space arrives as "\040", giving 0 * 64 + 4 * 8 + 0 = 32. A first digit of at most 3
        // keeps the value within one byte; anything else is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' &&
            field[i + 3] <= '7') {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

}  // namespace

TrashFolders::TrashFolders()
{
    if (const std::string data = user_data_folder(); !data.empty()) {
        FileIdentity home;
        if (folder_identity(data + "/Trash", true, home))
            home_.push_back(home);
    }
    // Each line: mount id, parent id, major:minor, root within its file system, mount point, ...
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, top;
        unsigned major = 0, minor = 0;
        char colon = 0;
        if (!(fields >> id >> parent >> device >> root >> top))
            continue;
        std::istringstream numbers(device);
        if (!(numbers >> major >> colon >> minor) || colon != ':')
            continue;
        // makedev() packs "8:1" into the form st_dev has, so that a FileIdentity's device finds
        // its mounts. One device may be mounted at several places, hence a multimap.
        mount_tops_.emplace(static_cast<unsigned long long>(makedev(major, minor)), unescaped(top));
    }
}

const std::vector<FileIdentity>& TrashFolders::trash_on(unsigned long long device)
{
    const auto known = on_device_.find(device);
    if (known != on_device_.end())
        return known->second;
    // The entry is made before the search, so a device without a trash is remembered as an empty
    // list and not searched again. References into a std::map stay valid as others are added.
    std::vector<FileIdentity>& found = on_device_[device];
    const std::string uid = std::to_string(::getuid());
    const auto [first, last] = mount_tops_.equal_range(device);
    for (auto mount = first; mount != last; ++mount) {
        // The root becomes an empty prefix, so that "/.Trash-1000" is formed and not
        // "//.Trash-1000".
        const std::string top = mount->second == "/" ? std::string() : mount->second;
        // A trash there that is a link is no trash; the desktop does not use it either.
        FileIdentity trash, shared;
        if (folder_identity(top + "/.Trash-" + uid, false, trash))
            found.push_back(trash);
        if (folder_identity(top + "/.Trash", false, shared) && folder_identity(top + "/.Trash/" + uid, false, trash))
            found.push_back(trash);
    }
    return found;
}

bool TrashFolders::is_trash(const FileIdentity& folder)
{
    // The home trash is compared first, so a match there touches no mount.
    if (std::find(home_.begin(), home_.end(), folder) != home_.end())
        return true;
    const std::vector<FileIdentity>& on_device = trash_on(folder.device);
    return std::find(on_device.begin(), on_device.end(), folder) != on_device.end();
}

bool TrashFolders::holds(const std::string& path)
{
    // realpath() allocates the buffer with malloc(), hence free(). A path that cannot be resolved
    // is reported as not held.
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return false;
    // The path and each folder above it, up to one known to lie in no trash.
    std::vector<std::string> checked;
    // "/a/b/c" is followed by "/a/b", "/a" and "/". The climb may stop early at a folder in
    // outside_, since those above it were checked when it was added.
    for (std::string at = real.get(); !outside_.contains(at);) {
        FileIdentity identity;
        if (folder_identity(at, true, identity) && is_trash(identity))
            return true;
        checked.push_back(at);
        if (at == "/")
            break;
        const auto slash = at.rfind('/');
        at = slash == 0 ? std::string("/") : at.substr(0, slash);
    }
    // Reached only when the whole climb found no trash; a hit returns earlier and stores nothing,
    // so outside_ never gains a folder below a trash.
    for (std::string& folder : checked)
        outside_.insert(std::move(folder));
    return false;
}

}  // namespace fv
