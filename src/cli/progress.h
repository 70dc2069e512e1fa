// Progress of a run on standard error.
#pragma once

#include "engine/resize_run.h"

#include <cstdio>

namespace fv::cli {

// On a terminal, one bar line redrawn per file; elsewhere one line per file,
// so logs stay readable.
class ProgressReport final : public RunObserver {
public:
    ProgressReport(std::FILE* out, bool terminal, int columns);

    void file_started(std::size_t index, std::size_t count, const std::string& path) override;

    // Clears the bar before the final message is printed.
    void finish();

private:
    std::FILE* out_;
    bool terminal_;
    int columns_;
    bool bar_shown_ = false;
};

// The terminal's width in columns, or 80 when out is no terminal.
int terminal_columns(std::FILE* out);

}  // namespace fv::cli
