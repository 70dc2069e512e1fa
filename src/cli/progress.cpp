/*
 * Prints one progress step per file, gathers what the run's results came to, and turns signals
 * into a polite request to stop. After catch_interrupts, the handler stores the signal's number in
 * one process-wide flag, which stop_requested and interrupt_signal both read. File names pass
 * through one_line before they reach the output. Being quiet silences the progress only: totals
 * and remarks are still gathered.
 */
#include "cli/progress.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fv::cli {

namespace {

// Of a type that a signal handler may write; nothing here sets it back to 0, so a request to stop
// stays.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void note_interrupt(int signal) { interrupted = signal; }

}  // namespace

ProgressReport::ProgressReport(std::FILE* out, bool terminal, int columns, bool quiet)
    : out_(out), terminal_(terminal), columns_(std::max(columns, 40)), quiet_(quiet)
{
}

bool ProgressReport::stop_requested() { return interrupted != 0; }

int interrupt_signal() { return interrupted; }

void catch_interrupts()
{
    struct sigaction action {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

std::string one_line(std::string_view name)
{
    std::string line;
    line.reserve(name.size());
    for (const char c : name) {
        // Unsigned, because where char is signed the UTF-8 bytes from 0x80 up would be negative
        // and count as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            line += c;
            continue;
        }
        switch (c) {
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        case '\t': line += "\\t"; break;
        default: {
            constexpr char digits[] = "0123456789abcdef";
            line += "\\x";
            line += digits[byte >> 4];
            line += digits[byte & 15];
        }
        }
    }
    return line;
}

void ProgressReport::result_written(std::size_t, std::uint64_t source_bytes, std::uint64_t result_bytes)
{
    totals_.add(source_bytes, result_bytes);
}

void ProgressReport::file_remarked(std::size_t, std::size_t, const FileRemark& remark)
{
    remarks_.push_back(remark);
}

void ProgressReport::file_started(std::size_t index, std::size_t count, const std::string& name)
{
    if (quiet_)
        return;
    const std::string path = one_line(name);
    const std::string counter = std::to_string(index + 1) + "/" + std::to_string(count);
    if (!terminal_) {
        std::fprintf(out_, "%s %s\n", counter.c_str(), path.c_str());
        std::fflush(out_);
        return;
    }
    constexpr int bar_width = 20;
    // Counts the files before this one: index 5 of 8 gives 100 / 8 = 12 marks. count must not be
    // 0.
    const auto filled = static_cast<int>(index * bar_width / count);
    std::string line(bar_width + 2, '.');
    line.front() = '[';
    line.back() = ']';
    line.replace(1, static_cast<std::size_t>(filled), static_cast<std::size_t>(filled), '#');
    line += ' ';
    line += counter;
    line += ' ';
    // The end of a long path says most: keep it and drop the start.
    const auto room = static_cast<std::size_t>(std::max(columns_ - 1 - static_cast<int>(line.size()), 4));
    if (path.size() <= room) {
        line += path;
    } else {
        // With 40 columns and the counter "6/8", line holds 27 characters and room is 12: the dots
        // and the path's last 9 bytes.
        line += "...";
        line.append(path, path.size() - (room - 3));
    }
    std::fprintf(out_, "\r\033[K%s", line.c_str());
    std::fflush(out_);
    bar_shown_ = true;
}

void ProgressReport::finish()
{
    // Without a bar no escape sequence is written, so a log stays plain.
    if (bar_shown_)
        std::fprintf(out_, "\r\033[K");
    bar_shown_ = false;
    std::fflush(out_);
}

bool is_capable_terminal(std::FILE* out)
{
    const char* term = std::getenv("TERM");
    // An unset TERM does not rule a terminal out.
    return ::isatty(fileno(out)) != 0 && !(term != nullptr && std::string_view(term) == "dumb");
}

int terminal_columns(std::FILE* out)
{
    winsize size{};
    if (::ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

}  // namespace fv::cli
