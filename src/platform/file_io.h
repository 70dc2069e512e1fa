// Whole-file reads and writes, with the platform's failure texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fv {

// Every byte of the file; "Cannot open file %s" when it cannot be opened,
// "Stream read error" when reading fails part way. Only regular files are read.
std::vector<std::uint8_t> read_whole_file(const std::string& path);

// Puts bytes at path, replacing any file there, so that the path holds either
// what it held before or the whole new content: the bytes go to a temporary
// file beside it, which is then renamed into place and removed on any failure.
// "Cannot create file %s" when the file cannot be made (a read-only file at
// path included), "Stream write error" when writing fails.
void write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes);

// Gives to the access and modification times of from. Fails with the text of
// the system error code when either file cannot be reached.
void copy_file_times(const std::string& from, const std::string& to);

}  // namespace fv
