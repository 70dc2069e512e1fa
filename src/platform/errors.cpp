#include "platform/errors.h"

namespace fv {

std::string cannot_open_file_text(const std::string& path) { return "Cannot open file " + path; }

std::string cannot_create_file_text(const std::string& path) { return "Cannot create file " + path; }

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
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        message += '.';
    return message;
}

}  // namespace fv
