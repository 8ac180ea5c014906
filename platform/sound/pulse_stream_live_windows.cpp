// Windows has no PulseAudio server of ours to talk to: SDL's driver there is
// WASAPI (or DirectSound), so the stream never opens and the audio output
// takes SDL's device, whose clock is the SDL pieces' (audio_output.h).
#include "platform/sound/pulse_stream.h"

namespace sound {

struct PulseStream::Impl {};

int pulse_queue_ms_wanted() { return pulse_queue_ms; }

PulseStream::PulseStream() : impl_(std::make_unique<Impl>()) {}
PulseStream::~PulseStream() = default;

std::vector<std::string> PulseStream::sink_descriptions() { return {}; }

bool PulseStream::open(const char*, int, int, Fill, void*) { return false; }
void PulseStream::start() {}
void PulseStream::close() {}
bool PulseStream::is_open() const { return false; }
bool PulseStream::played(double&, std::chrono::steady_clock::time_point&) { return false; }
void PulseStream::lock() {}
void PulseStream::unlock() {}

}  // namespace sound
