// The offline sound backend: a virtual clock, no thread, no device. Each
// wait_timer advances display time by one frame and renders exactly the
// audio up to it, running every timer period that ends inside the frame at
// its own sample, so a run is the same, byte for byte, every time and as fast
// as the CPU goes.
//
// Time is counted in samples of the output stream since the clock's origin:
// start-up, and again when the timer callbacks are set (always between two
// frames), so display frames and timer periods share one grid and at 70
// frames per second every frame holds exactly one period.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/sound/module_data.h"
#include "platform/sound/offline_audio.h"
#include "platform/sound/player.h"
#include "platform/sound/song_player.h"
#include "platform/sound/song_render.h"
#include "platform/sound/sound_library.h"
#include "platform/sound/timer_dispatch.h"

namespace sound {
namespace {

constexpr int output_channels = 2;
constexpr std::size_t block_frames = 4096;
constexpr int min_sample_rate = 8000;
constexpr int max_sample_rate = 192000;

OfflineSettings settings;

struct OfflineClock {
    int sample_rate = 48000;
    int frames_per_second = 70;
    uint64_t now = 0;            // samples rendered since the origin
    uint64_t frames = 0;         // display frames since the origin
    uint64_t periods = 0;        // timer periods since the origin
    uint32_t rate_millihertz = default_timer_rate_millihertz;
    std::unique_ptr<SoundSource> player;
    PeriodEvents pending;        // what the current, unfinished period has gathered
    std::vector<int16_t> block = std::vector<int16_t>(block_frames * output_channels);
};

OfflineClock clock_state;

void restart_clock() {
    clock_state.now = 0;
    clock_state.frames = 0;
    clock_state.periods = 0;
    clock_state.pending = PeriodEvents{};
}

// Renders the stream up to `end` into the pending period and the sink.
void render_until(uint64_t end) {
    OfflineClock& c = clock_state;
    while (c.now < end) {
        const std::size_t frames = static_cast<std::size_t>(std::min<uint64_t>(end - c.now, block_frames));
        if (c.player)
            c.player->render(c.block.data(), frames, c.pending);
        else
            std::fill_n(c.block.data(), frames * output_channels, int16_t{0});
        if (settings.audio_sink) settings.audio_sink(c.block.data(), frames);
        c.now += frames;
    }
}

uint64_t next_period_end() {
    return period_end_sample(clock_state.periods + 1, clock_state.sample_rate, clock_state.rate_millihertz);
}

}  // namespace

void set_offline_settings(const OfflineSettings& new_settings) {
    settings = new_settings;
    settings.frames_per_second = std::clamp(settings.frames_per_second, 1, 70);
    settings.sample_rate = std::clamp(settings.sample_rate, min_sample_rate, max_sample_rate);
}

const OfflineSettings& offline_settings() { return settings; }

void startup() {
    clock_state.player.reset();
    clock_state.sample_rate = settings.sample_rate;
    clock_state.frames_per_second = settings.frames_per_second;
    clock_state.rate_millihertz = default_timer_rate_millihertz;
    restart_clock();
    end_playback();
    clear_timer_callbacks();
}

bool detect_device() { return true; }
bool config_menu() { return true; }  // the offline device has nothing to choose
bool initialise() { return true; }

// Re-anchors the grid here, between two frames: the periods of the new
// timer start at this sample, and so does the next frame.
void start_timer(uint32_t rate_millihertz) {
    const PeriodEvents carried = clock_state.pending;
    restart_clock();
    clock_state.pending = carried;
    clock_state.rate_millihertz = rate_millihertz;
}

Playback* play_module(Module* module, int loop) {
    if (module == nullptr) return nullptr;
    auto player = ModulePlayer::start(*module, clock_state.sample_rate, output_channels, loop != 0);
    if (!player) return nullptr;
    clock_state.player = std::move(player);
    clock_state.pending = PeriodEvents{};
    begin_playback();
    return &the_playback();
}

OutputFormat output_format() { return {clock_state.sample_rate, output_channels}; }

// The song's periods fall on the clock's own grid, which starts again here.
Playback* play_song(const SongRender& song, uint64_t first_period) {
    if (song.sample_rate() != clock_state.sample_rate || song.channels() != output_channels) return nullptr;
    clock_state.player = std::make_unique<SongPlayer>(song, first_period, 0);
    start_timer(clock_state.rate_millihertz);
    clock_state.pending = PeriodEvents{};
    begin_playback();
    return &the_playback();
}

void set_volume(int /*percent*/) {}

bool stop_module(Playback* playback) {
    if (playback != &the_playback()) return false;
    clock_state.player.reset();
    clock_state.pending = PeriodEvents{};
    end_playback();
    return true;
}

void begin_close() {}

bool close() {
    clock_state.player.reset();
    end_playback();
    clear_timer_callbacks();
    return true;
}

void note_picture_latency(std::chrono::microseconds) {}

void wait_timer(int /*max_wait_ms*/) {
    OfflineClock& c = clock_state;
    c.frames += 1;
    const uint64_t frame_end =
        c.frames * static_cast<uint64_t>(c.sample_rate) / static_cast<uint64_t>(c.frames_per_second);
    for (uint64_t end = next_period_end(); end <= frame_end; end = next_period_end()) {
        render_until(end);
        c.periods += 1;
        c.pending.end_sample = end;
        run_timer_period(c.pending);
        c.pending.clear_syncs();
    }
    render_until(frame_end);
}

}  // namespace sound
