// The executable's directory, from the module file name Windows reports.
#include "platform/console/executable_directory.h"

#include <windows.h>

#include <filesystem>
#include <string>

namespace console {

// The module's path is fetched into a buffer that doubles until it fits, then loses its file name;
// program_name makes one fixed-size try and keeps the result for later calls.
std::string executable_directory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return ".";
        // A path that fits reports its length without the terminator, so a length equal to the
        // size means it was cut.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);  // truncated: a longer path than MAX_PATH
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

const char* program_name() {
    static const std::string name = [] {
        wchar_t path[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        if (length == 0 || length == MAX_PATH) return std::string("zandrik");
        return std::filesystem::path(path).stem().string();
    }();
    // The string is static, so this pointer outlives the call.
    return name.c_str();
}

}  // namespace console
