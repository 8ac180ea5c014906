// The private sound servers the live show is measured and tested against:
// PulseAudio, or PipeWire as a desktop runs it (the daemon, the WirePlumber
// session manager and PipeWire's PulseAudio server), each with a null sink
// that keeps real time as a sound card does, on directories of its own so
// that it meets no other server and reads or changes no user's settings.
// Every process of a server is in one process group and ends with it.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace avcheck {

enum class ServerKind { pulseaudio, pipewire };

struct ServerSettings {
    ServerKind kind = ServerKind::pulseaudio;
    std::string dir;               // an empty private directory (mode 0700) the caller removes afterwards
    std::string sink = "avcheck";  // the null sink's name; its recording side is SINK.monitor
    bool logs = false;             // the servers' logs into dir, detailed enough to count underruns
    bool shared_memory = true;     // PulseAudio's shared memory transport
};

struct SoundServer {
    std::string address;           // "unix:PATH", for PULSE_SERVER
    pid_t group = -1;              // the process group of all of it; -1 when not running
    std::vector<pid_t> processes;  // all of it, the private session bus too
    std::vector<pid_t> counted;    // those whose CPU time is the sound server's
    std::string log;               // where it reports playback streams that run dry (with logs)
    std::string underrun_mark;     // the words of such a report
    std::string error;             // why it did not start; then nothing of it runs
};

// The programs a kind of server needs on PATH.
std::vector<std::string> server_programs(ServerKind kind);
const char* server_name(ServerKind kind);

// Starts the server and returns once a client can play into its null sink
// (for PipeWire: once the session manager has taken it for the default).
SoundServer start_sound_server(const ServerSettings& settings);

// Sends `signal` to the whole group (SIGTERM: then SIGKILL after 3 s to what
// is left; SIGKILL: it vanishes as a crashed server does) and reaps it.
void stop_sound_server(SoundServer& server, int signal);

// The reports in the server's log of a playback stream that ran dry.
int count_underruns(const SoundServer& server);

}  // namespace avcheck
