// The key hook and the frame sink, shared by both display backends. Both are
// set and called on the main thread only.
#include "platform/video/video_hooks.h"

#include <utility>

#include "platform/video/ptc.h"

namespace video {
namespace {

struct Hooks {
    KeyHook key_hook = nullptr;
    PlayerKeyHook player_key_hook = nullptr;
    FrameSink frame_sink;
};

Hooks& hooks() {
    static Hooks instance;
    return instance;
}

}  // namespace

void set_key_hook(KeyHook hook) { hooks().key_hook = hook; }

void set_player_key_hook(PlayerKeyHook hook) { hooks().player_key_hook = hook; }

void set_frame_sink(FrameSink sink) { hooks().frame_sink = std::move(sink); }

void deliver_key(uint8_t scan_code) {
    if (hooks().key_hook != nullptr) hooks().key_hook(scan_code);
}

void deliver_player_key(PlayerKey key, int digit) {
    if (hooks().player_key_hook != nullptr) hooks().player_key_hook(key, digit);
}

void deliver_frame(const uint16_t* pixels) {
    if (hooks().frame_sink) hooks().frame_sink(pixels);
}

}  // namespace video
