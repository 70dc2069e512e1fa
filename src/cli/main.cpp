// verkleinern: the resize run from a terminal or a script.
#include "cli/options.h"
#include "cli/path_list.h"
#include "cli/progress.h"
#include "formats/format_table.h"
#include "messages/command_line_texts.h"
#include "messages/failures.h"
#include "platform/errors.h"
#include "platform/folder_search.h"
#include "platform/system_language.h"
#include "run/resize_run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Zero also covers an up-to-date run and the help and version texts; 1 stands for a run that found
// no files or ended with failures. A run stopped by a signal returns 128 plus its number instead
// of one of these.
constexpr int exit_done = 0;
constexpr int exit_failed = 1;
// Shared by a refused command line and by the run outcomes that blame the settings, such as a
// missing length.
constexpr int exit_usage = 2;

// Returns the exit code so that a caller can write the error and leave in one statement.
int usage_error(const std::string& text, fv::Language language)
{
    const std::string_view hint = fv::usage_hint_text(language);
    std::fprintf(stderr, "verkleinern: %s\n%.*s\n", text.c_str(), static_cast<int>(hint.size()), hint.data());
    return exit_usage;
}

// The length is passed along because a string_view need not end in a zero byte. A failed write is
// not noticed here; with_output_checked finds it through ferror at the end.
void print_line(std::FILE* out, std::string_view text)
{
    std::fprintf(out, "%.*s\n", static_cast<int>(text.size()), text.data());
}

// Whether a folder named on the command line holds sub-folders, which a run
// without -r leaves alone (and links to folders, without --follow-links too).
bool has_subfolders(const std::vector<std::string>& sources, bool follow_links)
{
    for (const std::string& source : sources) {
        // back() needs a non-empty path. run() has checked every source with stat by then, and
        // stat fails on an empty name.
        fv::FolderSearch search(source.back() == '/' ? source : source + "/", "*");
        for (fv::FolderEntry entry; search.next(entry);) {
            if (entry.is_directory && (follow_links || !entry.is_link))
                return true;
        }
    }
    return false;
}

int run(const std::vector<std::string_view>& arguments)
{
    using namespace fv;
    // Serves only until --lang has been read; after that settings.language holds the language in
    // use.
    const Language locale_language = language_for_id(system_default_language_id());
    cli::Options options;
    try {
        options = cli::parse_options(arguments, locale_language);
    } catch (const cli::UsageError& error) {
        // The error brings its own language, because options was not assigned when parse_options
        // threw and still holds its defaults.
        return usage_error(error.text, error.language);
    }
    RunSettings& settings = options.settings;
    // Answered before any path is looked at, so --help works beside a path that does not exist.
    // Options that contradict each other were already refused by the parser.
    if (options.help) {
        std::fputs(cli::help_text(settings.language).c_str(), stdout);
        return exit_done;
    }
    if (options.version) {
        std::fputs(cli::version_text().c_str(), stdout);
        return exit_done;
    }
    if (options.files_from) {
        std::vector<std::string> listed;
        try {
            listed = cli::split_path_list(cli::read_path_list(*options.files_from), options.null_separated);
        } catch (const Error& error) {
            return usage_error(failure_text(error, settings.language), settings.language);
        }
        // An empty list (a find that matched nothing) names no files; it never means the current folder.
        if (listed.empty() && settings.sources.empty()) {
            // An empty list ends with 1, not with the usage code. When paths were also named on
            // the command line, the run goes on with those.
            print_line(stderr, "verkleinern: " + std::string(empty_path_list_text(settings.language)));
            return exit_failed;
        }
        for (std::string& path : listed)
            settings.sources.push_back(std::move(path));
    }
    // A path that names nothing is a mistyped command line, told before anything is written.
    for (const std::string& path : settings.sources) {
        // The word struct is needed since the function stat hides the type of the same name. stat
        // follows links, so a link whose target is gone is refused too.
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            return usage_error(not_file_or_folder_text(settings.language, path), settings.language);
    }

    // The report and the run are declared outside the try block because the handlers below still
    // use both.
    cli::ProgressReport progress(stderr, cli::is_capable_terminal(stderr), cli::terminal_columns(stderr), options.quiet);
    cli::catch_interrupts();
    ResizeRun run(format_table(), CodecContext{});
    // Captures by reference, so the remarks are read when this is called after the run, not now.
    const auto tell_remarks = [&] {
        for (const FileRemark& remark : progress.remarks())
            print_line(stderr, remark_line(remark, settings.language));
    };
    try {
        const RunOutcome outcome = run.start(settings, &progress);
        // Each way out of the run, the two handlers included, finishes the progress display before
        // other lines are printed.
        progress.finish();
        const RunMessage message = outcome_message(outcome, settings.language, run.up_to_date(), progress.totals().count);
        // Where the results went and what they came to, as the last line.
        const std::string summary = results_summary(progress.totals(), settings, settings.language);
        const auto tell_summary = [&] {
            // A half-copied memory card is noticed here, whatever else the run came to.
            tell_remarks();
            if (!summary.empty())
                print_line(stdout, summary);
        };
        switch (outcome) {
        case RunOutcome::completed:
        case RunOutcome::up_to_date:
            print_line(stdout, message.text);
            tell_summary();
            return exit_done;
        case RunOutcome::no_files:
            // The folders are searched only when -r was not given; with it the hint would be
            // pointless.
            if (!settings.include_subfolders && has_subfolders(settings.sources, settings.follow_links))
                print_line(stderr, message.text + " " + std::string(subfolders_hint_text(settings.language)));
            else
                print_line(stderr, message.text);
            return exit_failed;
        // These outcomes say that the settings do not fit together, so they end like a refused
        // command line, without remarks or summary.
        case RunOutcome::missing_length:
        case RunOutcome::empty_folder_name:
        case RunOutcome::folder_name_not_plain:
        case RunOutcome::replace_refused:
        case RunOutcome::replace_needs_one_size:
        case RunOutcome::output_folder_is_source:
            print_line(stderr, message.text);
            return exit_usage;
        case RunOutcome::stopped:
            // As a terminal program ends on a signal: 128 + its number (130 for Ctrl+C).
            if (const int signal = cli::interrupt_signal(); signal != 0) {
                print_line(stderr, message.text);
                tell_summary();
                // SIGTERM, number 15, gives 143.
                return 128 + signal;
            }
            // A run stopped without a signal is told like one with failures and ends with 1.
            [[fallthrough]];
        case RunOutcome::completed_with_failures:
            print_line(stderr, message.text);
            for (const FileFailure& failure : run.failures())
                print_line(stderr, named_failure_text(failure, settings.language));
            tell_summary();
            return exit_failed;
        }
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to stand first to be reached.
        progress.finish();
        // When the run knows which failure ended it, that one is named rather than the bare
        // exception.
        print_line(stderr, run.ended_by() ? "verkleinern: " + named_failure_text(*run.ended_by(), settings.language)
                                          : "Out of memory.");
        tell_remarks();
    } catch (const std::exception& error) {
        progress.finish();
        print_line(stderr, run.ended_by() ? "verkleinern: " + named_failure_text(*run.ended_by(), settings.language)
                                          : error_report_text(failure_text(error, settings.language)));
        tell_remarks();
    }
    return exit_failed;
}

// Output that did not reach its file (a full disk, a closed pipe) is a
// failure of the run, whatever it did beside.
int with_output_checked(int status)
{
    // fflush reports what fails now, ferror what failed in an earlier write; both are needed, as
    // stdout may have been flushed in between.
    const bool out_failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    // Saved at once, since flushing stderr may overwrite errno.
    const int out_error = errno;
    const bool err_failed = std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
    if (out_failed) {
        std::fprintf(stderr, "verkleinern: %s\n", fv::error_report_text(std::strerror(out_error)).c_str());
        std::fflush(stderr);
    }
    // Only a status of 0 is turned into 1; a 2 or a 130 says more and is kept.
    return (out_failed || err_failed) && status == exit_done ? exit_failed : status;
}

}  // namespace

int main(int argc, char** argv)
{
    // The views point into argv, which lasts as long as the process; the program name is skipped.
    return with_output_checked(run(std::vector<std::string_view>(argv + 1, argv + argc)));
}
