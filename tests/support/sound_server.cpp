// The test's own sound server: see sound_server.h.
#include "tests/support/sound_server.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/support/x_display.h"

namespace program_test {

// Runs a private sound server for a test through the avcheck helpers and tells when a client plays
// into it. The constructor starts nothing if a needed program is missing, so a test checks
// running() before it uses address() or environment(). The destructor and kill_now() end the
// server the same way, with SIGKILL.
std::string SoundServer::missing_programs(ServerKind kind) {
    std::string missing;
    for (const std::string& program : avcheck::server_programs(kind))
        if (!program_available(program.c_str())) missing += (missing.empty() ? "" : ", ") + program;
    return missing;
}

SoundServer::SoundServer(ServerKind kind) {
    if (!missing_programs(kind).empty()) return;
    avcheck::ServerSettings settings;
    settings.kind = kind;
    settings.dir = dir_.path();
    settings.sink = "nowhere";
    settings.shared_memory = false;
    server_ = avcheck::start_sound_server(settings);
    if (!server_.error.empty()) ADD_FAILURE() << server_.error;
}

SoundServer::~SoundServer() { kill_now(); }

std::vector<std::pair<std::string, std::string>> SoundServer::environment() const {
    return {{"SDL_AUDIODRIVER", "pulseaudio"}, {"PULSE_SERVER", address()}};
}

std::string SoundServer::address() const { return server_.address; }

// Asks pactl for the list of playing streams until it is not empty; errors go to /dev/null, so a
// server that does not answer looks like one without clients. Only the 20 ms pauses count towards
// the limit: 30000 gives up to 1500 tries, with pactl's own time on top.
bool SoundServer::wait_for_playback(int time_limit_ms) {
    const std::string command = "PULSE_SERVER=" + address() + " pactl list short sink-inputs 2>/dev/null";
    for (int waited = 0; waited < time_limit_ms; waited += 20) {
        std::string listing;
        if (std::FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) listing += buffer;
            pclose(pipe);
        }
        if (!listing.empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void SoundServer::kill_now() { avcheck::stop_sound_server(server_, SIGKILL); }

}  // namespace program_test
