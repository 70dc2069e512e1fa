// Directory tests and single-level creation with the run's error codes.
#pragma once

#include <string>

namespace fv {

bool directory_exists(const std::string& path);

// The text the run reports for an errno of mkdir: the named system error it
// maps onto, or "I/O error N" with the errno itself for any other.
std::string errno_text(int errno_value);

// Creates one directory level (its parent must exist). Fails with the errno's text.
void make_directory(const std::string& path);

}  // namespace fv
