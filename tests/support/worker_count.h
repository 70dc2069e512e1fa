// The number of workers a test run asks for in FV_TEST_JOBS, so that one
// test program can be run once per count without a second copy of its tests.
#pragma once

#include <charconv>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fv::test {

// Nothing when FV_TEST_JOBS is unset; a value that is no count stops the program.
inline std::optional<unsigned> chosen_worker_count()
{
    const char* value = std::getenv("FV_TEST_JOBS");
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    const std::string_view text(value);
    unsigned count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size() || count == 0)
        throw std::invalid_argument("FV_TEST_JOBS is not a number of workers: \"" + std::string(text) + "\"");
    return count;
}

}  // namespace fv::test
