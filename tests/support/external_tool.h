// Debian's own decoders and encoders, as independent evidence for a test:
// found on the PATH, run through the shell, their output read back.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fv::test {

inline bool have_tool(const std::string& name)
{
    return std::system(("command -v '" + name + "' >/dev/null 2>&1").c_str()) == 0;
}

// What the command prints on standard output; empty when it fails.
inline std::string output_of(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    return ::pclose(pipe) == 0 ? output : std::string();
}

}  // namespace fv::test
