// Whole-file reads and created output files, with the platform's failure texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fv {

// Every byte of the file; "Cannot open file %s" when it cannot be opened,
// "Stream read error" when reading fails part way. Only regular files are read.
std::vector<std::uint8_t> read_whole_file(const std::string& path);

// A file created (or emptied) on construction: "Cannot create file %s".
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes every byte or fails with "Stream write error".
    void write(std::span<const std::uint8_t> bytes);
    // Flushes to the file system; "Stream write error" when that fails.
    void close();

private:
    int fd_ = -1;
};

}  // namespace fv
