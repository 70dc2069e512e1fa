#include "platform/trash.h"

#include "platform/owned.h"

#include <gio/gio.h>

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
    const Owned<GError, g_error_free> error(raw_error);
    const TrashFailure failure = error ? failure_of(*error) : TrashFailure::failed;
    // GIO's own text only where no cause of ours says it better.
    const std::string reason =
        failure == TrashFailure::failed && error ? std::string(error->message) : failure_text(failure);
    throw Error(failure, "Cannot move " + path + " to the trash: " + reason);
}

}  // namespace fv
