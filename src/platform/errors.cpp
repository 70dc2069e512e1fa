/*
 * Builds the failures the platform code throws and the English texts they carry. An I/O cause
 * finds its text through a category object, while an errno is first mapped onto a small set of
 * system codes and worded from there. Both kinds end up as an Error, which keeps the cause for
 * comparison beside the text.
 */
#include "platform/errors.h"

#include <cerrno>
#include <utility>

namespace fv {

namespace {

std::string failure_text(IoFailure failure)
{
    switch (failure) {
    case IoFailure::cannot_open: return "Cannot open file";
    case IoFailure::cannot_create: return "Cannot create file";
    case IoFailure::stream_read: return stream_read_error_text;
    case IoFailure::stream_write: return stream_write_error_text;
    }
    // Reached by a value outside the enum, since the category casts whatever int it is given.
    return "File error";
}

// The named system error code an errno stands for; 0 for one that maps onto none.
int system_error_code(int errno_value)
{
    switch (errno_value) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS: return 5;
    case ENOSPC:
    case EDQUOT: return 101;
    case EEXIST: return 183;
    default: return 0;
    }
}

}  // namespace

Error::Error(std::error_code cause) : std::runtime_error(cause.message()), cause_(cause) {}

Error::Error(std::error_code cause, const std::string& text) : std::runtime_error(text), cause_(cause), own_text_(true)
{
}

Error::Error(std::error_code cause, FailureValues values, const std::string& english)
    : std::runtime_error(english), cause_(cause), values_(std::make_shared<const FailureValues>(std::move(values)))
{
}

const FailureValues& Error::values() const noexcept
{
    // Static, so the reference returned for an Error without values stays valid after the call.
    static const FailureValues none;
    return values_ ? *values_ : none;
}

const std::error_category& io_failures() noexcept
{
    // Error codes compare their categories by address, so there must be just this one object.
    static const FailureCategory<IoFailure> category("io", failure_text);
    return category;
}

std::error_code make_error_code(IoFailure failure) noexcept
{
    return {static_cast<int>(failure), io_failures()};
}

std::string cannot_open_file_text(const std::string& path) { return "Cannot open file " + path; }

std::string cannot_create_file_text(const std::string& path) { return "Cannot create file " + path; }

Error system_failure(int errno_value)
{
    // The cause keeps the raw errno while the text goes by the mapped code: EROFS maps onto 5 and
    // reads "File access denied", EIO maps onto 0 and reads "I/O error 5".
    const int code = system_error_code(errno_value);
    // An unlisted errno must not read as a named code that shares its number (EIO is 5).
    return Error(std::error_code(errno_value, std::generic_category()),
                 code != 0 ? system_error_text(code) : io_error_text(errno_value));
}

std::string system_error_text(int code)
{
    switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return io_error_text(code);
    }
}

std::string io_error_text(int code)
{
    std::string text = "I/O error ";
    return text += std::to_string(code);
}

std::string error_report_text(std::string message)
{
    // Compared as unsigned, so the bytes of a non-ASCII character count as after "." too. "Disk
    // full" gains a full stop; a text ending in ")" or "!" stays as it is.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        message += '.';
    return message;
}

}  // namespace fv
