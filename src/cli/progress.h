// Progress of a run on standard error.
#pragma once

#include "engine/resize_run.h"

#include <cstdio>

namespace fv::cli {

// On a terminal, one bar line redrawn per file; elsewhere one line per file,
// so logs stay readable; nothing when quiet. Stops the run once an interrupt
// (Ctrl-C) or a termination request arrives, so no half-written file stays.
class ProgressReport final : public RunObserver {
public:
    ProgressReport(std::FILE* out, bool terminal, int columns, bool quiet);

    void file_started(std::size_t index, std::size_t count, const std::string& path) override;
    bool stop_requested() override;

    // Clears the bar before the final message is printed.
    void finish();

private:
    std::FILE* out_;
    bool terminal_;
    int columns_;
    bool quiet_;
    bool bar_shown_ = false;
};

// From now on SIGINT and SIGTERM ask the run to stop instead of ending the process.
void catch_interrupts();

// The terminal's width in columns, or 80 when out is no terminal.
int terminal_columns(std::FILE* out);

}  // namespace fv::cli
