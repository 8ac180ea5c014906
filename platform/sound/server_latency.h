// How long the sound server holds our audio before it is heard. SDL hands
// its blocks to PulseAudio (or PipeWire's PulseAudio service) and says
// nothing of what the server still holds; the server itself reports it for
// each stream it plays. A second, quiet connection asks it for our own
// stream's figure (the stream whose client runs in this process) a few
// times a second, so the heard clock counts the server's real queue, which
// changes while the show plays, rather than a guess.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace sound {

struct ServerLatencyReading {
    std::chrono::steady_clock::time_point at;  // when the server answered
    uint64_t written = 0;                      // stream frames handed to the server by then
    double seconds = 0;                        // held in the server's queue and the device's buffer
};

class ServerLatency {
public:
    ServerLatency();
    ~ServerLatency();
    ServerLatency(const ServerLatency&) = delete;
    ServerLatency& operator=(const ServerLatency&) = delete;

    // Connects to the default PulseAudio server and asks every
    // `interval` for our stream's latency; `written` says how many frames
    // our stream has handed to the server at the moment of asking and of
    // the answer (a reading whose two counts differ is not kept). False
    // when no server answers the connection.
    bool start(std::function<uint64_t()> written, std::chrono::milliseconds interval);
    void stop();

    // The newest reading not returned before, if any.
    bool take_newest(ServerLatencyReading& reading);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sound
