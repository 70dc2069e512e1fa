// Directory tests and single-level creation with the run's error codes.
#pragma once

#include <string>

namespace fv {

bool directory_exists(const std::string& path);

// The system error code the run reports for an errno of mkdir.
int system_error_code(int errno_value);

// Creates one directory level (its parent must exist). Fails with the text of
// the mapped system error code.
void make_directory(const std::string& path);

}  // namespace fv
