// A PulseAudio server of its own for a test, with a null sink (a device
// that keeps real time, as a sound card does), on a socket in a temporary
// directory so that it meets no other server; it can be killed mid-run.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/program_runner.h"

namespace program_test {

class SoundServer {
public:
    SoundServer();   // starts it in a temporary directory
    ~SoundServer();  // kills it if still running
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool running() const { return pid_ > 0; }
    // SDL's PulseAudio driver on this server, for a program's environment.
    std::vector<std::pair<std::string, std::string>> environment() const;
    std::string address() const;  // for PULSE_SERVER
    // The sink is called "nowhere"; its recording side "nowhere.monitor".
    // True once a client plays into the sink.
    bool wait_for_playback(int time_limit_ms = 30000);
    void kill_now();  // SIGKILL: the server vanishes as a crashed one does

private:
    TempDir dir_;
    pid_t pid_ = -1;
};

}  // namespace program_test
