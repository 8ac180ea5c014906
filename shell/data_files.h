// The data files live beside the executable, so the demo runs from any
// current directory.
#pragma once

#include <string>

// Full path of `name` in the executable's directory ("zandrik.dat" -> "/opt/zandrik/zandrik.dat").
std::string data_file_path(const char* name);
