// The browser's sound backend. There is no thread: the page's one thread
// runs the show and, each time the show waits for a frame, this layer
// renders the module a few tenths of a second ahead of what is heard and
// schedules those blocks on the page's audio context, one timer period each,
// gap-free. The timer periods then run when the context's output has played
// up to their end (AudioContext.getOutputTimestamp, extrapolated between its
// steps), so ticks, positions and synchronisation commands follow what is
// heard, as in the live backend, and are locked to the audio clock.
//
// Until the context runs (the page's audio waits for a click or a key) and
// after it stops, the heard time comes from the page's steady clock instead,
// so the show never stands still for want of sound.
#include <emscripten.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/sound/module_data.h"
#include "platform/sound/period_queue.h"
#include "platform/sound/player.h"
#include "platform/sound/song_player.h"
#include "platform/sound/song_render.h"
#include "platform/sound/sound_library.h"
#include "platform/sound/timer_dispatch.h"
#include "platform/web/heard_clock.h"
#include "platform/web/page.h"

namespace sound {
namespace {

constexpr int output_channels = 2;
constexpr int queue_capacity = 64;  // periods rendered and not yet heard

// Rendered ahead of the heard position: enough to ride out a busy page (the
// parts loaded between two parts, a slow frame), not so much that a burst
// of rendering makes a frame late.
constexpr double render_ahead_seconds = 0.35;
// A new stretch starts this far ahead of the context's present time; a block
// that would start closer than min_lead counts as late.
constexpr double start_lead_seconds = 0.06;
constexpr double min_lead_seconds = 0.01;
// The context counts as not running after this long without moving.
constexpr double stalled_context_seconds = 1.0;

struct WebSound {
    bool initialised = false;
    int sample_rate = 48000;
    std::unique_ptr<SoundSource> player;
    uint32_t rate_millihertz = default_timer_rate_millihertz;
    uint64_t grid_origin = 0;   // stream frame where the current timer's periods start
    uint64_t grid_periods = 0;  // periods of it rendered
    uint64_t periods_run = 0;   // timer periods run, ever
    bool timer_running = false;
    HeardClock clock;
    PeriodQueue<queue_capacity> queue;
    std::vector<int16_t> block;

    // The steady clock's stand-in for a context that does not run.
    bool context_running = false;
    double steady_base_time = 0;    // page time (ms) where the stand-in started
    double steady_base_heard = 0;   // context-timeline seconds it started from
    double last_heard = 0;          // the heard moment at the last look
    double last_context_time = -1;  // to notice a context that stands still
    double context_moved_at = 0;    // page time (ms)

    // The frame being drawn, for the page's frame figures.
    bool frame_pending = false;     // the last wait ran a period: a frame is being drawn
    double frame_began = 0;         // page time (ms) the last wait returned
    double yield_overhead = 0;      // ms the last yield took beyond the page's idle time
};

WebSound web;

// The heard moment on the context's timeline, from the context while it runs
// and from the page clock while it does not.
double heard_time() {
    const double page_now = emscripten_get_now();
    const double context_now = page::audio_context_time();
    if (context_now != web.last_context_time) {
        web.last_context_time = context_now;
        web.context_moved_at = page_now;
    }
    const bool running = page::audio_running() && page_now - web.context_moved_at < stalled_context_seconds * 1000;
    if (running) {
        web.context_running = true;
        web.last_heard = std::max(web.last_heard, page::audio_heard_time());
        return web.last_heard;
    }
    if (web.context_running || web.steady_base_time == 0) {
        // From here the page clock keeps time, going on from what was heard.
        web.context_running = false;
        web.steady_base_time = page_now;
        web.steady_base_heard = std::max(context_now, web.last_heard);
    }
    web.last_heard = web.steady_base_heard + (page_now - web.steady_base_time) / 1000.0;
    return web.last_heard;
}

// The present moment new blocks are scheduled against: the context's own
// time while it runs, else the stand-in's.
double schedule_time(double heard) { return web.context_running ? page::audio_context_time() : heard; }

// Renders the next timer period and schedules its audio.
void render_period(double now) {
    PeriodEvents& events = web.queue.push();
    events = PeriodEvents{};
    web.grid_periods += 1;
    events.end_sample = web.grid_origin + period_end_sample(web.grid_periods, web.sample_rate, web.rate_millihertz);
    const uint64_t rendered = web.clock.scheduled_frames();
    const std::size_t frames = static_cast<std::size_t>(events.end_sample - rendered);
    web.block.resize(frames * output_channels);
    if (web.player)
        web.player->render(web.block.data(), frames, events);
    else
        std::fill(web.block.begin(), web.block.end(), int16_t{0});
    const double start = web.clock.next_block_start(now, min_lead_seconds, start_lead_seconds);
    page::audio_play(web.block.data(), frames, output_channels, start);
    web.clock.scheduled(frames, start);
}

void make_ready() {
    if (web.initialised) return;
    web.sample_rate = page::audio_open();
    web.clock.reset(web.sample_rate);
    web.grid_origin = web.grid_periods = 0;
    web.queue.clear();
    web.steady_base_time = 0;
    web.last_heard = 0;
    web.last_context_time = -1;
    web.context_running = false;
    web.initialised = true;
}

}  // namespace

void startup() {}

bool detect_device() { return true; }

bool config_menu() { return true; }  // the page has nothing to choose

bool initialise() {
    make_ready();
    return true;
}

void start_timer(uint32_t rate_millihertz) {
    make_ready();
    if (rate_millihertz != web.rate_millihertz || !web.timer_running) {
        // The new timer's periods start where rendering stands.
        web.rate_millihertz = rate_millihertz;
        web.grid_origin = web.clock.scheduled_frames();
        web.grid_periods = 0;
    }
    web.timer_running = true;
}

Playback* play_module(Module* module, int loop) {
    if (module == nullptr) return nullptr;
    make_ready();
    auto player = ModulePlayer::start(*module, web.sample_rate, output_channels, loop != 0);
    if (!player) return nullptr;
    web.player = std::move(player);
    web.queue.forget_playback();
    begin_playback();
    return &the_playback();
}

OutputFormat output_format() {
    make_ready();
    return {web.sample_rate, output_channels};
}

// The page plays the seekable show's sound itself (song_playback.h); this
// plays a song through the timer as a module plays, from where rendering stands.
Playback* play_song(const SongRender& song, uint64_t first_period) {
    make_ready();
    if (song.sample_rate() != web.sample_rate || song.channels() != output_channels) return nullptr;
    web.player = std::make_unique<SongPlayer>(song, first_period, 0);
    web.queue.forget_playback();
    begin_playback();
    return &the_playback();
}

void set_volume(int /*percent*/) {}

bool stop_module(Playback* playback) {
    if (playback != &the_playback()) return false;
    web.player.reset();
    web.queue.forget_playback();
    end_playback();
    return true;
}

void begin_close() {}

bool close() {
    clear_timer_callbacks();
    end_playback();
    web.player.reset();
    web.queue.clear();
    web.timer_running = false;
    web.rate_millihertz = default_timer_rate_millihertz;
    if (web.initialised) page::audio_close();
    web.initialised = false;
    return true;
}

namespace {

// Runs the periods heard by now and renders ahead, after the page's next
// animation frame: the frame drawn next shows the tick now heard.
void pump() {
    const double heard = heard_time();
    const uint64_t heard_frame = web.clock.heard(heard);
    while (!web.queue.empty() && web.queue.front().end_sample <= heard_frame) {
        const PeriodEvents events = web.queue.front();
        web.queue.pop();
        run_timer_period(events);
        ++web.periods_run;
    }
    const double now = schedule_time(heard);
    const uint64_t ahead = static_cast<uint64_t>(render_ahead_seconds * web.sample_rate);
    while (!web.queue.full() && web.clock.scheduled_frames() < heard_frame + ahead)
        render_period(now);
    page::report_clock(web.periods_run, the_playback().position, heard_frame, web.clock.gap_count(),
                       web.context_running);
}

}  // namespace

// Yields to the browser until its next animation frame, then runs what has
// been heard meanwhile. Also measures the frame just drawn (from the end of
// the last wait to this one) and what the yield itself cost.
void note_picture_latency(std::chrono::microseconds) {}

void wait_timer(int /*max_wait_ms*/) {
    const double entered = emscripten_get_now();
    if (web.frame_pending) page::report_frame(entered - web.frame_began, web.yield_overhead);
    const double idle = page::wait_animation_frame();
    web.yield_overhead = std::max(0.0, emscripten_get_now() - entered - idle);
    const uint64_t periods_before = web.periods_run;
    if (web.initialised && web.timer_running) pump();
    web.frame_pending = web.periods_run != periods_before;
    web.frame_began = emscripten_get_now();
}

}  // namespace sound
