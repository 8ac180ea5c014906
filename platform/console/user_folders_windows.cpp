// Where the Windows build keeps its things: the data beside the programs
// (the unpacked zip), and saved pictures beside them too while that folder
// takes files, else in the user's Pictures folder (an install under
// Program Files is not writable for the user).
#include "platform/console/user_folders.h"

#include <shlobj.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/console/executable_directory.h"

namespace console {
namespace {

bool folder_exists(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

// Whether a file can be made in `folder`: tried, not guessed from its
// permissions (Windows' access lists and the virtual store decide).
bool takes_files(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / ".zandrik-write-test";
    {
        std::ofstream file(probe, std::ios::binary);
        if (!file) return false;
    }
    std::error_code error;
    std::filesystem::remove(probe, error);
    return true;
}

std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::filesystem::path folder;
    if (SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK) folder = path;
    CoTaskMemFree(path);
    return folder;
}

}  // namespace

std::string installed_data_directory() { return executable_directory(); }

bool runs_installed() { return !takes_files(executable_directory()); }

std::string picture_directory() {
    const std::string beside = executable_directory();
    if (takes_files(beside)) return beside;
    const std::filesystem::path pictures = known_folder(FOLDERID_Pictures);
    if (folder_exists(pictures)) return pictures.string();
    const std::filesystem::path profile = known_folder(FOLDERID_Profile);
    return folder_exists(profile) ? profile.string() : ".";
}

}  // namespace console
