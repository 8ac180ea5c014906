// The test's own PulseAudio server: see sound_server.h.
#include "tests/support/sound_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/support/x_display.h"

namespace program_test {

// Runs a pulseaudio process for the length of a test and gives clients the settings that lead to
// it. The constructor forks the server and returns once its socket file exists; if that does not
// happen within about ten seconds of waiting, it adds a test failure. Where pulseaudio is not
// installed it starts nothing and pid_ stays -1, so a test asks running() first. The address, the
// environment and the wait for playback all rest on the same socket path.
SoundServer::SoundServer() {
    if (!program_available("pulseaudio")) return;
    const std::string socket = "module-native-protocol-unix auth-anonymous=1 socket=" + dir_.file("native");
    const std::vector<std::string> args = {"pulseaudio", "--daemonize=no", "-n", "--use-pid-file=no",
                                           "--exit-idle-time=-1", "--disable-shm=yes",
                                           "--load=module-null-sink sink_name=nowhere", "--load=" + socket};
    const std::string home = dir_.path();
    pid_ = fork();
    if (pid_ == 0) {
        setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; _exit ends the child without running the exit handlers
        // or flushing the stdio buffers it inherited from the test.
        _exit(127);
    }
    // Ready once its socket is there.
    for (int waited = 0; waited < 10000; waited += 10) {
        if (access(dir_.file("native").c_str(), F_OK) == 0) return;
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "pulseaudio did not start";
    kill_now();
}

SoundServer::~SoundServer() { kill_now(); }

std::vector<std::pair<std::string, std::string>> SoundServer::environment() const {
    return {{"SDL_AUDIODRIVER", "pulseaudio"}, {"PULSE_SERVER", address()}};
}

std::string SoundServer::address() const { return "unix:" + dir_.file("native"); }

bool SoundServer::wait_for_playback(int time_limit_ms) {
    const std::string command = "PULSE_SERVER=" + address() + " pactl list short sink-inputs 2>/dev/null";
    for (int waited = 0; waited < time_limit_ms; waited += 20) {
        std::string listing;
        if (std::FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) listing += buffer;
            pclose(pipe);
        }
        // pactl prints a line per playing stream, so any output will do. With the server gone its
        // complaint goes to /dev/null and the listing stays empty, as for an idle server.
        if (!listing.empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void SoundServer::kill_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // Reaps the child so that no zombie stays; with pid_ back at -1, a second call, such as the
    // destructor's after a test's own kill, does nothing.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace program_test
