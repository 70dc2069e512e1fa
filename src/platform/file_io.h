// Whole-file reads and writes, with the platform's failure texts.
#pragma once

#include "platform/bytes.h"
#include "platform/folder_search.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fv {

// A file's bytes as read, never zeroed beforehand (bytes.h).
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(MallocBytes bytes, std::size_t size) noexcept : bytes_(std::move(bytes)), size_(size) {}

    const std::uint8_t* data() const noexcept { return bytes_.get(); }
    std::size_t size() const noexcept { return size_; }
    std::span<const std::uint8_t> span() const noexcept { return {bytes_.get(), size_}; }
    operator std::span<const std::uint8_t>() const noexcept { return span(); }

private:
    MallocBytes bytes_;
    std::size_t size_ = 0;
};

// Every byte of the file; "Cannot open file %s" when it cannot be opened,
// "Stream read error" when reading fails part way. Only regular files are read.
std::vector<std::uint8_t> read_whole_file(const std::string& path);

// The same, but none for a path that is there and is no regular file (a
// fifo, a device, a socket): such a path is never opened where that can be
// seen beforehand, and never waited on.
std::optional<FileBytes> read_regular_file(const std::string& path);

// A folder held open, so that what is written into it lands in the folder
// that was opened, whatever its name comes to point to meanwhile.
class OpenFolder {
public:
    enum class Links { follow, refuse };
    // With Links::refuse a path whose last part is a symbolic link is not
    // opened, even when it leads to a folder. An empty path is the current folder.
    OpenFolder(const std::string& path, Links links);
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // Not opened because the path is a symbolic link that was refused.
    bool is_link() const { return is_link_; }
    int fd() const { return fd_; }
    // The path as given, ending in "/" unless empty: what names a file inside it in messages.
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    bool is_link_ = false;
};

// The identity of the file name inside the folder (after following a link),
// or of the folder itself for "."; false when there is none.
bool file_identity(const OpenFolder& folder, const std::string& name, FileIdentity& identity);

// Whether any entry has the name inside the folder, a link (dangling or not)
// counting as itself: free, taken (identity then says by what, the link not
// followed), or unusable when the system cannot say (a name too long, a
// folder that cannot be searched).
enum class NameState { free, taken, unusable };
NameState name_state(const OpenFolder& folder, const std::string& name, FileIdentity* identity = nullptr);

// Puts bytes at path, replacing any file there, so that the path holds either
// what it held before or the whole new content: the bytes go to a temporary
// file beside it, which is then renamed into place and removed on any failure.
// "Cannot create file %s" when the file cannot be made (a read-only file at
// path included), "Stream write error" when writing fails.
void write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes);

// The same for the file name inside an open folder. A name that is a symbolic
// link is replaced by the file, the link's target left alone. With a record,
// the file carries it as its result record (see result_record.h) from the
// moment it has its name; false when the file system keeps no such record.
// With Existing::keep the name is taken only while no entry has it, so a file
// put there since the caller looked is never replaced ("Cannot create file %s").
enum class Existing { replace, keep };
bool write_file_atomically(const OpenFolder& folder, const std::string& name, std::span<const std::uint8_t> bytes,
                           std::string_view record = {}, Existing existing = Existing::replace);

// Puts bytes in the place of the file source inside the folder, under name:
// source's own, or (for another format) a name no entry has, which is
// refused before anything else. The bytes are written whole and synced to a
// temporary beside it, which gets source's times when asked and a note of
// the names it stands for; then set_aside takes source away (to the trash),
// and only then the temporary gets the name. Where set_aside fails, source
// stays as it was and the temporary is removed. A process killed between
// the two leaves the temporary with its note, and remove_stale_temporaries
// gives it the name. Nothing is deleted.
void replace_file(const OpenFolder& folder, const std::string& source, const std::string& name,
                  std::span<const std::uint8_t> bytes, bool keep_times, const std::function<void()>& set_aside);

// Tidies what a killed process left of the temporary files above: regular
// files in the folder named exactly as they are named, last changed before
// the given time, and which no process still writes (each writer holds a lock
// on its temporary until it has its name or is gone). Such a temporary is
// removed, unless it stands in for a source that was set aside and whose
// name is still free: it then takes that name, finishing the replacement.
// Nothing else is touched.
void remove_stale_temporaries(const OpenFolder& folder, const timespec& before);

// Gives the file name inside folder the access and modification times of
// from. Fails with the text of the system error code when either file cannot
// be reached.
void copy_file_times(const std::string& from, const OpenFolder& folder, const std::string& name);

}  // namespace fv
