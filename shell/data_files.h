// The data files live beside the executable, so the demo runs from any
// current directory.
#pragma once

#include <string>

// Full path of `name` in the data directory ("zandrik.dat" -> "/opt/zandrik/zandrik.dat").
std::string data_file_path(const char* name);

// Points data_file_path elsewhere (the fuzz build's scratch directory); the
// demo and the tools never call it and keep the executable's directory.
void set_data_directory(const std::string& directory);
