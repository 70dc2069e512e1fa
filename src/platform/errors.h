// A failure is a cause that code compares and the values its text names. The
// text a user sees is made where it is shown, in the language of the face
// that shows it; what() keeps an English text for logs.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace fv {

// What a failure's text names beside its cause, in the order it names them.
struct FailureValues {
    // Which of its cause's texts, for a cause that has several.
    int wording = 0;
    std::vector<std::string> paths;
    // Sizes and limits.
    std::vector<std::int64_t> numbers;
};

class Error : public std::runtime_error {
public:
    // Worded by its cause alone.
    explicit Error(std::error_code cause);
    // With a text of its own, the same in every language (a library's, a system's).
    Error(std::error_code cause, const std::string& text);
    // Worded by its cause and values where it is shown; english is what().
    Error(std::error_code cause, FailureValues values, const std::string& english);

    // Each module lists its causes in one enum of its own; a failure of the
    // system (directory creation, file times) has its errno as cause.
    const std::error_code& cause() const noexcept { return cause_; }
    // Whether what() is the text in every language, rather than one made of
    // the cause and its values.
    bool has_own_text() const noexcept { return own_text_; }
    const FailureValues& values() const noexcept;

private:
    std::error_code cause_;
    bool own_text_ = false;
    // Shared, so that copying a failure never throws.
    std::shared_ptr<const FailureValues> values_;
};

// The error category of one module's enum of causes: its name, and one
// function that gives a cause's text.
template <typename Failure>
class FailureCategory final : public std::error_category {
public:
    using TextOf = std::string (*)(Failure);
    constexpr FailureCategory(const char* name, TextOf text_of) noexcept : name_(name), text_of_(text_of) {}
    const char* name() const noexcept override { return name_; }
    std::string message(int value) const override { return text_of_(static_cast<Failure>(value)); }

private:
    const char* name_;
    TextOf text_of_;
};

// The platform's failures of file and stream access.
enum class IoFailure {
    cannot_open = 1,  // "Cannot open file %s"
    cannot_create,    // "Cannot create file %s"
    stream_read,      // "Stream read error"
    stream_write,     // "Stream write error"
};

const std::error_category& io_failures() noexcept;
std::error_code make_error_code(IoFailure failure) noexcept;

inline constexpr const char* stream_read_error_text = "Stream read error";
inline constexpr const char* stream_write_error_text = "Stream write error";

// The texts that name a path.
std::string cannot_open_file_text(const std::string& path);
std::string cannot_create_file_text(const std::string& path);

// The failure of a system call, with the text of the system error code that
// the errno maps onto ("File not found", "Disk full", "I/O error N" …).
Error system_failure(int errno_value);

// Text for one of the system error codes that directory creation reports.
std::string system_error_text(int code);
// "I/O error N".
std::string io_error_text(int code);

// The error report's text: a "." is appended when the last character sorts after ".".
std::string error_report_text(std::string message);

}  // namespace fv

template <>
struct std::is_error_code_enum<fv::IoFailure> : std::true_type {};
