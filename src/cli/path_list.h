// The paths a list names, for --files-from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fv::cli {

// The paths in text, one a line (a trailing "\r" is part of the name) or,
// with null_separated, each ended by a NUL byte, as find -print0 writes
// them. Empty entries are skipped.
std::vector<std::string> split_path_list(std::string_view text, bool null_separated);

// The whole content of the file at path (a pipe such as <(find …)
// included), or of standard input for "-". Throws fv::Error when it cannot
// be read.
std::string read_path_list(const std::string& path);

}  // namespace fv::cli
