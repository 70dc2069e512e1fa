// Progress of a run on standard error.
#pragma once

#include "run/resize_run.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace fv::cli {

// On a terminal, one bar line redrawn per file; elsewhere one line per file,
// so logs stay readable; nothing when quiet. A control character of a name
// (a newline) is shown escaped ("\n"), so each file stays one line. Stops
// the run once an interrupt (Ctrl-C) or a termination request arrives, so no
// half-written file stays. Sums what the results came to, and keeps the files
// read only in part.
class ProgressReport final : public RunObserver {
public:
    ProgressReport(std::FILE* out, bool terminal, int columns, bool quiet);

    void file_started(std::size_t index, std::size_t count, const std::string& path) override;
    void result_written(std::size_t index, std::uint64_t source_bytes, std::uint64_t result_bytes) override;
    void file_remarked(std::size_t index, std::size_t count, const FileRemark& remark) override;
    bool stop_requested() override;

    const ResultTotals& totals() const { return totals_; }
    // What the results written show other than their whole sources (a file
    // read only in part, an animation kept as one frame), in list order.
    const std::vector<FileRemark>& remarks() const { return remarks_; }

    // Clears the bar before the final message is printed.
    void finish();

private:
    std::FILE* out_;
    bool terminal_;
    int columns_;
    bool quiet_;
    bool bar_shown_ = false;
    ResultTotals totals_;
    std::vector<FileRemark> remarks_;
};

// A name as one line of progress: control characters escaped as C does ("\n", "\x1b").
std::string one_line(std::string_view name);

// From now on SIGINT and SIGTERM ask the run to stop instead of ending the process.
void catch_interrupts();

// The signal that asked the run to stop, 0 for none.
int interrupt_signal();

// Whether out is a terminal that takes the bar's escape sequences: not one
// whose TERM is "dumb".
bool is_capable_terminal(std::FILE* out);

// The terminal's width in columns, or 80 when out is no terminal.
int terminal_columns(std::FILE* out);

}  // namespace fv::cli
