// verkleinern: the resize run from a terminal or a script.
#include "cli/options.h"
#include "cli/path_list.h"
#include "cli/progress.h"
#include "codecs/codec_table.h"
#include "engine/resize_run.h"
#include "platform/errors.h"
#include "platform/system_language.h"

#include <cstdio>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int exit_done = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

int usage_error(const std::string& text, fv::Language language = fv::Language::english)
{
    const char* hint = language == fv::Language::german ? "Alle Optionen zeigt 'verkleinern --help'."
                                                         : "Try 'verkleinern --help' for the options.";
    std::fprintf(stderr, "verkleinern: %s\n%s\n", text.c_str(), hint);
    return exit_usage;
}

void print_line(std::FILE* out, std::string_view text)
{
    std::fprintf(out, "%.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace fv;
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    cli::Options options;
    try {
        options = cli::parse_options(arguments, language_for_id(system_default_language_id()));
    } catch (const cli::UsageError& error) {
        return usage_error(error.text);
    }
    if (options.help) {
        std::fputs(cli::help_text().c_str(), stdout);
        return exit_done;
    }
    if (options.version) {
        std::fputs(cli::version_text().c_str(), stdout);
        return exit_done;
    }
    RunSettings& settings = options.settings;
    if (options.files_from) {
        try {
            for (std::string& path : cli::split_path_list(cli::read_path_list(*options.files_from), options.null_separated))
                settings.sources.push_back(std::move(path));
        } catch (const Error& error) {
            return usage_error(error.what(), settings.language);
        }
    }
    // A path that names nothing is a mistyped command line, told before anything is written.
    for (const std::string& path : settings.sources) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            return usage_error("\"" + path +
                                   (settings.language == Language::german ? "\" ist weder eine Datei noch ein Ordner"
                                                                          : "\" is neither a file nor a folder"),
                               settings.language);
    }

    cli::ProgressReport progress(stderr, ::isatty(STDERR_FILENO) != 0, cli::terminal_columns(stderr), options.quiet);
    cli::catch_interrupts();
    try {
        ResizeRun run(default_codec_table(), CodecContext{});
        const RunOutcome outcome = run.start(settings, &progress);
        progress.finish();
        const RunMessage message = outcome_message(outcome, settings.language, run.up_to_date());
        switch (outcome) {
        case RunOutcome::completed:
        case RunOutcome::up_to_date:
            print_line(stdout, message.text);
            return exit_done;
        case RunOutcome::no_files:
            print_line(stderr, message.text);
            return exit_failed;
        case RunOutcome::missing_length:
        case RunOutcome::empty_folder_name:
        case RunOutcome::folder_name_not_plain:
            print_line(stderr, message.text);
            return exit_usage;
        case RunOutcome::stopped:
        case RunOutcome::completed_with_failures:
            print_line(stderr, message.text);
            for (const FileFailure& failure : run.failures())
                print_line(stderr, failure.path + ": " + error_report_text(failure.message));
            return exit_failed;
        }
    } catch (const std::bad_alloc&) {
        progress.finish();
        print_line(stderr, "Out of memory.");
    } catch (const std::exception& error) {
        progress.finish();
        print_line(stderr, error_report_text(error.what()));
    }
    return exit_failed;
}
