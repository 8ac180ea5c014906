// The directory of the running program, where DOS kept a program's own path
// for it: the data files and the screenshots live there.
#pragma once

#include <string>

namespace console {

// The executable's directory without a trailing slash ("/opt/zandrik"), or
// "." when the system cannot tell.
std::string executable_directory();

// The name the program was started as, without its folder (and, on Windows,
// without ".exe"): what its messages begin with.
const char* program_name();

}  // namespace console
