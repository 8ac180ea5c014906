// A sound server of its own for a test, with a null sink (a device that
// keeps real time, as a sound card does): PulseAudio, or PipeWire with its
// session manager and PulseAudio server, on sockets and settings in a
// temporary directory so that it meets no other server (see
// tools/avcheck_servers.h); it can be killed mid-run.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/program_runner.h"
#include "tools/avcheck_servers.h"

namespace program_test {

using avcheck::ServerKind;

class SoundServer {
public:
    // Starts it in a temporary directory; not running (and no failure) when
    // its programs are not installed.
    explicit SoundServer(ServerKind kind = ServerKind::pulseaudio);
    ~SoundServer();  // kills it, every process of it, if still running
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool running() const { return server_.group > 0; }
    // The programs this kind needs, missing from PATH; empty when all are there.
    static std::string missing_programs(ServerKind kind);
    // SDL's PulseAudio driver on this server, for a program's environment.
    std::vector<std::pair<std::string, std::string>> environment() const;
    std::string address() const;  // for PULSE_SERVER
    pid_t process_group() const { return server_.group; }  // of every process of it
    // The sink is called "nowhere"; its recording side "nowhere.monitor".
    // True once a client plays into the sink.
    bool wait_for_playback(int time_limit_ms = 30000);
    void kill_now();  // SIGKILL to all of it: the server vanishes as a crashed one does

private:
    TempDir dir_;
    avcheck::SoundServer server_;
};

}  // namespace program_test
