// Failures carry the text the user sees; nothing else is inspected by callers.
#pragma once

#include <stdexcept>
#include <string>

namespace fv {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's texts for file and stream failures.
std::string cannot_open_file_text(const std::string& path);
std::string cannot_create_file_text(const std::string& path);
inline constexpr const char* stream_read_error_text = "Stream read error";
inline constexpr const char* stream_write_error_text = "Stream write error";
inline constexpr const char* division_by_zero_text = "Division by zero";

// Text for one of the system error codes that directory creation reports.
std::string system_error_text(int code);
// "I/O error N".
std::string io_error_text(int code);

// The error report's text: a "." is appended when the last character sorts after ".".
std::string error_report_text(std::string message);

}  // namespace fv
