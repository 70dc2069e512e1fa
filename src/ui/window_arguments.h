// fotos-verkleinern's own command line: help and version, which need no
// display, and the files and folders to open. An argument that starts with
// "-" is an option, never a file, unless it follows "--".
#pragma once

#include "messages/messages.h"

#include <string>
#include <vector>

namespace fv::ui {

struct WindowArguments {
    enum class Action { open, help, version, unknown_option };
    Action action = Action::open;
    // The files and folders to open, as given.
    std::vector<std::string> paths;
    // The first option that is not ours, for unknown_option.
    std::string unknown;
};

// From the arguments after the program's name. Help and version win over
// anything before or after them; "-" alone is a file.
WindowArguments parse_window_arguments(const std::vector<std::string>& arguments);

// What --help, --version and an unknown option print, each ending in a newline.
std::string window_help_text(Language language);
std::string window_version_text();
std::string unknown_option_text(Language language, const std::string& option);

}  // namespace fv::ui
