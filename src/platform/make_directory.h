// Directory tests and single-level creation with the run's error codes.
#pragma once

#include <string>

namespace fv {

bool directory_exists(const std::string& path);

// True when the path itself is a symbolic link, wherever it leads, if anywhere.
bool is_symbolic_link(const std::string& path);

// Creates one directory level (its parent must exist). Fails with system_failure of the errno.
void make_directory(const std::string& path);

}  // namespace fv
