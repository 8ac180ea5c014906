// Where an installed program keeps its things: the shared data folder beside
// its bin/ folder, and the user's pictures folder for what it saves.
#pragma once

#include <string>

namespace console {

// "<prefix>/share/zandrik" for a program in "<prefix>/bin", whether or not it exists.
std::string installed_data_directory();

// True when the program runs from an installation (its share folder exists)
// rather than from the build folder with the data beside it.
bool runs_installed();

// Where saved pictures go: beside the executable in the build folder; for an
// installed program the user's pictures folder (XDG_PICTURES_DIR, from the
// environment or ~/.config/user-dirs.dirs) when it exists, else the home folder.
std::string picture_directory();

}  // namespace console
