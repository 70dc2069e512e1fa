// What an action fails with, for tests that compare causes.
#pragma once

#include "platform/errors.h"

#include <system_error>

namespace fv::test {

// The cause of the fv::Error that action throws; none when it succeeds.
template <class Action>
std::error_code failure_of(Action&& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.cause();
    }
    return {};
}

}  // namespace fv::test
