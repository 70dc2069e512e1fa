#pragma once

#include <string>

namespace fv {

// The folder of the running program, ending in "/"; empty when unknown.
std::string program_folder();

}  // namespace fv
