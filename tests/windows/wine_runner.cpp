// Wine for the tests: the prefix made once under a lock, the programs
// installed beside their data, the command line and environment.
#include "tests/windows/wine_runner.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace program_test {
namespace {

namespace fs = std::filesystem;

const std::string windows_bin = ZANDRIK_SOURCE_DIR "/build/windows-cmake/bin";

// Splits PATH at the colons and takes the first folder holding an executable of that name. An
// empty entry, as the middle one in "/usr/bin::/bin", is skipped rather than read as the current
// directory.
std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Wine's quiet defaults: no debug channels, no offer to install Mono or
// Gecko (nothing of ours needs them), no display or sound server inherited.
Environment wine_environment(const std::string& prefix) {
    Environment environment;
    environment.set = {{"WINEPREFIX", prefix}, {"WINEDEBUG", "-all"}, {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
    // Defaults only: wine_command takes a name off this list again when its caller sets that
    // variable.
    environment.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "PULSE_SERVER"};
    return environment;
}

}  // namespace

std::string wine_prefix(std::string& why_not, const std::string& name) {
    const std::string wine = find_on_path("wine");
    if (wine.empty()) {
        why_not = "wine is not installed (scripts/install-deps installs it)";
        return "";
    }
    const std::string prefix = ZANDRIK_BUILD_DIR "/" + name;
    // The lock file stands beside the prefix, so it can be opened before the prefix exists.
    // O_CLOEXEC matters because an flock lasts while any copy of its descriptor is open: a Wine
    // process that inherited one and lived on would hold other tests out.
    const int lock = open((prefix + ".lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        why_not = "cannot lock " + prefix + ".lock";
        if (lock >= 0) close(lock);
        return "";
    }
    std::string made = prefix;
    // Looked at only once the lock is held, so a test that waited for another's wineboot finds the
    // finished registry file here and skips making it.
    if (!fs::exists(prefix + "/system.reg")) {
        Command boot;
        boot.program = wine;
        boot.args = {"wineboot", "--init"};
        boot.environment = wine_environment(prefix);
        boot.time_limit_ms = 180000;
        const Result result = run(boot, "");
        if (result.timed_out || !result.exited || result.exit_code != 0 || !fs::exists(prefix + "/system.reg")) {
            why_not = "wine cannot start here (wineboot failed): " + result.err.substr(0, 400);
            made.clear();
        }
    }
    // Closing the descriptor gives up the lock, after a failed boot as well, so the next test in
    // line can try for itself.
    close(lock);
    return made;
}

void fresh_wine_session(const std::string& prefix) {
    Command kill;
    kill.program = find_on_path("wineserver");
    kill.args = {"-k"};
    kill.environment = wine_environment(prefix);
    kill.time_limit_ms = 30000;
    run(kill, "");
    kill.args = {"-w"};  // until the old server has gone
    run(kill, "");
}

bool install_windows(const TempDir& dir, const std::string& program, const std::vector<std::string>& files) {
    std::vector<std::string> all = files;
    all.push_back(program);
    for (const auto& name : all) {
        // With an error code the copy reports failure instead of throwing; files copied before the
        // failing one stay in dir.
        std::error_code error;
        fs::copy_file(windows_bin + "/" + name, dir.file(name), fs::copy_options::overwrite_existing, error);
        if (error) return false;
    }
    return true;
}

Command wine_command(const std::string& prefix, const TempDir& dir, const std::string& program,
                     const std::vector<std::string>& args, const Environment& environment) {
    Command command;
    command.program = find_on_path("wine");
    command.args = {dir.file(program)};
    command.args.insert(command.args.end(), args.begin(), args.end());
    command.environment = wine_environment(prefix);
    for (const auto& pair : environment.set) {
        // Keeps a name out of both lists: a caller's DISPLAY replaces the default that would
        // remove it.
        std::erase(command.environment.unset, pair.first);
        command.environment.set.push_back(pair);
    }
    for (const auto& name : environment.unset) command.environment.unset.push_back(name);
    return command;
}

// Expects an absolute path: /tmp/t/show.txt becomes Z:\tmp\t\show.txt, while without the leading
// slash the name would depend on the drive's current directory.
std::string windows_path(const std::string& path) {
    std::string windows = "Z:" + path;
    for (char& c : windows)
        if (c == '/') c = '\\';
    return windows;
}

std::string read_whole_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that did not open inserts nothing and raises no exception, so callers can poll for a
    // file that is yet to appear.
    bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace program_test
