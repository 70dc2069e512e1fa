// The command line of verkleinern.
#pragma once

#include "engine/run_settings.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace fv::cli {

struct Options {
    RunSettings settings;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// A command line that cannot be run; the text says why.
struct UsageError {
    std::string text;
};

// Parses the arguments after the program name. The language defaults to
// default_language; the folder defaults to the current one.
Options parse_options(std::span<const std::string_view> arguments, Language default_language);

std::string help_text();

// "verkleinern" and the version.
std::string version_text();

}  // namespace fv::cli
