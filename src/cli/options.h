// The command line of verkleinern.
#pragma once

#include "run/run_settings.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace fv::cli {

struct Options {
    RunSettings settings;
    // --files-from: a file ("-" for standard input) naming more paths, one a
    // line or, with null_separated, each ended by a NUL byte.
    std::optional<std::string> files_from;
    bool null_separated = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// A command line that cannot be run; the text says why.
struct UsageError {
    std::string text;
    Language language = Language::english;  // of the text
};

// Parses the arguments after the program name. The language defaults to
// default_language, which is also the language of a usage error until --lang
// is read; the paths (settings.sources) default to the current folder unless
// --files-from names more.
Options parse_options(std::span<const std::string_view> arguments, Language default_language);

std::string help_text(Language language);

// "verkleinern" and the version.
std::string version_text();

}  // namespace fv::cli
