// Moving a file to the desktop's trash, where the file manager can restore it.
#pragma once

#include "platform/errors.h"

#include <string>
#include <system_error>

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

}  // namespace fv

template <>
struct std::is_error_code_enum<fv::TrashFailure> : std::true_type {};
