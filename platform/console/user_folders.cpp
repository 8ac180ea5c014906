// The install layout and the XDG user folders.
#include "platform/console/user_folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/console/executable_directory.h"

namespace console {
namespace {

// An unset variable and one set to nothing both come back as "", so callers need only test
// empty().
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool is_directory(const std::string& path) {
    // With the error_code overload, a missing or unreadable path gives false instead of throwing.
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs: a quoted path that may
// start with $HOME; empty when the file or the line is missing.
std::string pictures_from_user_dirs(const std::string& home) {
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty()) config = home + "/.config";
    std::ifstream file(config + "/user-dirs.dirs");
    constexpr std::string_view key = "XDG_PICTURES_DIR=\"";
    std::string line;
    while (std::getline(file, line)) {
        // The key is 18 characters and ends in a quote itself, so the size test stops that quote
        // from passing as the closing one and keeps the length below from wrapping; a 19-character
        // line yields an empty path.
        if (!line.starts_with(key) || line.size() < key.size() + 1 || line.back() != '"') continue;
        std::string path = line.substr(key.size(), line.size() - key.size() - 1);
        // With home "/h", "$HOME/Pictures" loses its first 5 characters and becomes "/h/Pictures".
        if (path.starts_with("$HOME")) path = home + path.substr(5);
        return path;
    }
    return "";
}

}  // namespace

std::string installed_data_directory() {
    const std::filesystem::path bin(executable_directory());
    return (bin.parent_path() / "share" / "zandrik").string();
}

bool runs_installed() { return is_directory(installed_data_directory()); }

std::string picture_directory() {
    if (!runs_installed()) return executable_directory();
    const std::string home = environment("HOME");
    std::string pictures = environment("XDG_PICTURES_DIR");
    // The environment wins over the file, which is read only when home is known because its paths
    // may build on it.
    if (pictures.empty() && !home.empty()) pictures = pictures_from_user_dirs(home);
    if (is_directory(pictures)) return pictures;
    // An empty or stale pictures path ends up here; without a usable home, the current directory
    // serves.
    return is_directory(home) ? home : ".";
}

}  // namespace console
