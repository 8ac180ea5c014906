// The real-time sound backend. One player thread is the timer: it renders
// the module one timer period at a time, about 250 ms ahead of what the
// device has taken, into the audio output, and hands each period over when
// the output's heard clock reaches it (audio_output.h). The
// frame drawn after a period is shown as the next one starts: a picture is
// on screen while the sound of its tick plays, as a captured video pairs
// them, and a synchronisation command's effect appears within one period of
// its row being heard. Ticks, positions and synchronisation commands follow
// what is heard and are locked to the output's clock; they cannot drift from
// the music, and the deep buffer costs no sync.
//
// A period heard is run by the frame wait (wait_timer, on the show's own
// thread), so the timing globals change only while the show waits for a
// frame, as on the offline clock: a part that resets its tick count at its
// start loses no tick that was heard while the previous part drew its last
// frame or the next one loaded, and a synchronisation command is taken by a
// frame at its own tick even when the frames fall behind the ticks. When
// nobody waits for frames for longer than the hand-over holds, the player
// thread runs the oldest periods itself.
//
// Without a device ("No sound", or one that failed during the show) the
// output's clock is the system's steady clock, with absolute deadlines, so
// the show does not drift from it either.
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/console/library_noise.h"
#include "platform/sound/audio_output.h"
#include "platform/sound/config_menu.h"
#include "platform/sound/live_settings.h"
#include "platform/sound/module_data.h"
#include "platform/sound/period_queue.h"
#include "platform/sound/player.h"
#include "platform/sound/song_player.h"
#include "platform/sound/song_render.h"
#include "platform/sound/sound_library.h"
#include "platform/sound/timer_dispatch.h"

namespace sound {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr std::size_t render_block_frames = 1024;
constexpr int queue_capacity = 64;         // periods rendered and not yet heard: 0.9 s
constexpr int handover_capacity = 128;     // periods heard and not yet run: 1.8 s at 70 Hz
// Heard periods a frame may leave waiting for the frames after it (see wait_timer).
constexpr int periods_behind_allowed = 2;

// Audio queued ahead of what the device has taken: enough to ride out a
// busy machine's scheduling and the device's bursts, and no cost to sync.
constexpr auto render_ahead = milliseconds(ring_target_ms);

// How long a picture takes to reach the screen after its period is handed
// over (see due_at): the presenting time the show reports, averaged over
// the frames that presented. Ordinary pictures lead by picture_lead_margin
// more, so that a picture leads its sound by a hair rather than trailing it
// (sound a little late looks natural, sound ahead of its picture does not).
// Measured with zandrik-avcheck against both sound servers' null sinks,
// whose recordings place the same stream about 7 ms apart (PulseAudio's
// ahead of what its own reports call played, PipeWire's a little behind),
// pictures land -1 to +6 ms from their sound and cue reactions -3 to +13 ms
// after their row (a window of -5 to +14.3 ms); the X server's own step from
// the put to the screen, which the presenting time does not see, falls
// within that.
constexpr auto picture_lead_margin = microseconds(5000);
constexpr auto longest_picture_lead = milliseconds(30);
constexpr auto largest_picture_latency_step = milliseconds(2);  // a present counts at most this over the mean
constexpr int picture_latency_smoothing = 16;  // frames
std::atomic<int64_t> picture_latency_us{0};

// Feeding an output, the player thread renders in bursts: it sleeps until
// only render_low_water is left ahead of what the device has taken (the
// device wakes it sooner when it takes faster), then renders up to
// render_ahead again; the frame wait times the periods' hand-over itself.
// Without an output it wakes when each period is due. longest_sleep is the longest it
// sleeps either way. Whoever waits sleeps at least shortest_sleep when a
// period is due already but the heard clock does not say so yet.
constexpr auto render_low_water = milliseconds(ring_low_water_ms);
constexpr auto longest_sleep = render_ahead;
constexpr auto shortest_sleep = microseconds(500);

constexpr uint64_t no_cue = UINT64_MAX;
constexpr int periods_queued_at_a_jump = 3;

struct LiveSound {
    LiveSettings settings;
    bool sdl_audio = false;  // the SDL audio subsystem is ours to quit
    bool initialised = false;
    AudioOutput output;
    int sample_rate = 44100;
    int channels = 2;

    // Everything below is shared with the player thread, under `mutex`.
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
    std::thread closing_output;  // begin_close's release of the device
    bool stop = false;
    std::unique_ptr<SoundSource> player;
    uint32_t rate_millihertz = default_timer_rate_millihertz;
    uint64_t grid_origin = 0;   // stream frame where the current timer's periods start
    uint64_t grid_first = 0;    // a song played from its period grid_first keeps the song's grid from there
    uint64_t grid_periods = 0;  // periods of it rendered
    int volume_percent = 100;   // the music's volume, and what the last block was rendered at
    int block_volume = 100;
    uint64_t rendered = 0;      // stream frames rendered
    PeriodQueue<queue_capacity> queue;
    // Where the first synchronised row of the period handed over last began
    // (no_cue when it had none): see due_at.
    uint64_t cue_heard_from = no_cue;
    bool feeding_output = false;  // else the output's clock is the system's (see audio_output.h)
    std::vector<int16_t> block = std::vector<int16_t>(render_block_frames * 2);

    // Periods heard and not yet run, handed from the player thread to
    // wait_timer under `handover_mutex`, which is also held while they run,
    // so they run one at a time and in order.
    std::mutex handover_mutex;
    std::condition_variable period_heard;
    PeriodQueue<handover_capacity> handover;
};

// Never destroyed: the player thread may still run while the process exits.
LiveSound& live = *new LiveSound;

// How far ahead of the heard position audio is rendered: with an output,
// render_ahead and at least two of its blocks and two periods, so the device always
// finds audio ready; without, the next two periods, so each is ready before
// its start is heard.
uint64_t render_ahead_frames() {
    const uint64_t period = period_end_sample(1, live.sample_rate, live.rate_millihertz) + 1;
    if (!live.feeding_output) return 2 * period;
    const uint64_t ahead = static_cast<uint64_t>(live.sample_rate) * render_ahead.count() / 1000;
    return std::max(ahead, 2 * static_cast<uint64_t>(live.output.block_frames()) + 2 * period);
}

// Stream frame where period `period` of the current timer's grid starts.
uint64_t grid_sample(uint64_t period) {
    const auto at = [](uint64_t p) { return period_end_sample(p, live.sample_rate, live.rate_millihertz); };
    return live.grid_origin + at(live.grid_first + period) - at(live.grid_first);
}

// The volume on a block: 100 % leaves it as rendered; a change ramps over
// the block, so it does not click.
void apply_volume(int16_t* samples, std::size_t frames) {
    const int from = live.block_volume;
    const int to = live.volume_percent;
    live.block_volume = to;
    if (from == 100 && to == 100) return;
    for (std::size_t i = 0; i < frames; ++i) {
        const int64_t gain = from * 65536 + (to - from) * 65536 * static_cast<int64_t>(i) / static_cast<int64_t>(frames);
        for (int c = 0; c < live.channels; ++c) {
            int16_t& sample = samples[i * live.channels + c];
            sample = static_cast<int16_t>(sample * gain / (100 * 65536));
        }
    }
}

void render_period() {
    PeriodEvents& events = live.queue.push();
    events = PeriodEvents{};
    events.start_sample = grid_sample(live.grid_periods);
    live.grid_periods += 1;
    events.end_sample = grid_sample(live.grid_periods);
    while (live.rendered < events.end_sample) {
        const std::size_t frames =
            static_cast<std::size_t>(std::min<uint64_t>(events.end_sample - live.rendered, render_block_frames));
        if (live.player)
            live.player->render(live.block.data(), frames, events);
        else
            std::fill_n(live.block.data(), frames * live.channels, int16_t{0});
        apply_volume(live.block.data(), frames);
        if (live.feeding_output) live.output.write(live.block.data(), frames);
        live.rendered += frames;
    }
}

// The stream frame at whose hearing a period is handed over: its start, less
// the time its picture takes to reach the screen after the period runs (the
// frame wait returning, the picture presented), so the picture appears as
// the sound of its tick begins.
//
// The parts react to a cue in the frame drawn after the next period, as on
// the offline clock. That period is handed over as the cue's row is heard
// instead, so the reaction appears on the beat rather than up to a tick
// after it; and without the margin, never before the beat: a flash ahead of
// its sound looks wrong where the ordinary lead does not.
uint64_t due_at(const PeriodEvents& events) {
    const auto frames_in = [](int64_t us) {
        return static_cast<uint64_t>(live.sample_rate) * static_cast<uint64_t>(us) / 1'000'000;
    };
    const uint64_t latency = frames_in(picture_latency_us.load(std::memory_order_relaxed));
    const bool after_cue = live.cue_heard_from <= events.start_sample;
    const uint64_t shown_from = after_cue ? live.cue_heard_from : events.start_sample;
    const uint64_t lead = latency + (after_cue ? 0 : frames_in(picture_lead_margin.count()));
    return shown_from > lead ? shown_from - lead : 0;
}

// Hands a heard period to wait_timer; when the hand-over is full (nobody has
// waited for a frame for a long while) the oldest period runs here instead.
void hand_over(const PeriodEvents& events) {
    {
        std::lock_guard lock(live.handover_mutex);
        if (live.handover.full()) {
            run_timer_period(live.handover.front());
            live.handover.pop();
        }
        live.handover.push() = events;
    }
    live.period_heard.notify_all();
}

// Hands over the periods heard by `now`; returns when the next one is due
// (the far future when none is rendered). Called with `lock` on live.mutex,
// which it lets go while handing over: a period's callbacks may look at the
// playback, under live.mutex, while wait_timer holds the hand-over.
Clock::time_point hand_over_heard(std::unique_lock<std::mutex>& lock, Clock::time_point now) {
    if (live.feeding_output && live.output.failed(now)) {
        live.output.follow_system_clock(now, live.sample_rate);
        live.feeding_output = false;
    }
    const uint64_t heard = live.output.heard(now);
    while (!live.stop && !live.queue.empty() && due_at(live.queue.front()) <= heard) {
        const PeriodEvents events = live.queue.front();
        live.queue.pop();
        live.cue_heard_from = events.sync_count > 0 ? events.start_sample + events.first_sync_heard_by : no_cue;
        lock.unlock();
        hand_over(events);
        lock.lock();
    }
    if (live.queue.empty()) return Clock::time_point::max();
    return live.output.time_heard(due_at(live.queue.front()), now);
}

// What the output has used up by `now`: what the device has taken, which
// runs ahead of what is heard by the device's queue; without one, what is heard.
uint64_t consumed_at(Clock::time_point now) {
    const uint64_t heard = live.output.heard(now);
    return live.feeding_output ? std::max(heard, live.output.taken()) : heard;
}

// When the player thread must render again: with an output, once no more
// than render_low_water is left ahead of what the device has taken.
Clock::time_point next_render(Clock::time_point now) {
    const uint64_t consumed = consumed_at(now);
    const uint64_t low_water = static_cast<uint64_t>(live.sample_rate) * render_low_water.count() / 1000;
    if (live.rendered <= consumed + low_water) return now;
    const uint64_t spare = live.rendered - consumed - low_water;
    return now + std::chrono::microseconds(static_cast<int64_t>(spare * 1'000'000 / live.sample_rate));
}

void player_thread() {
    // The sound must not wait for the show's drawing or anything else the
    // machine runs: as high as the system lets us (SDL's audio thread asks
    // the same), and no harm where it refuses.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    std::unique_lock lock(live.mutex);
    while (!live.stop) {
        Clock::time_point now = Clock::now();
        // The frame wait hands periods over on time; here only those it has
        // not come for (a part loading), so that the rendered queue keeps room.
        const Clock::time_point next_due = hand_over_heard(lock, now);
        if (live.stop) break;

        // The lock is let go between periods, so the frame wait never waits
        // long for it.
        const uint64_t consumed = consumed_at(now);
        while (!live.stop && !live.queue.full() && live.rendered < consumed + render_ahead_frames()) {
            render_period();
            lock.unlock();
            lock.lock();
        }
        if (live.stop) break;

        now = Clock::now();
        Clock::time_point deadline = now + longest_sleep;
        deadline = std::min(deadline, live.feeding_output ? next_render(now) : next_due);
        live.wake.wait_until(lock, std::max(deadline, now + shortest_sleep));
    }
}

// Periods heard but not run yet carry nothing of a module that stops or starts.
void forget_handed_over_playback() {
    std::lock_guard lock(live.handover_mutex);
    live.handover.forget_playback();
}

// A module starts at once, and the timer's periods with it: the audio
// rendered ahead and not yet given to the device (silence, or the end of a
// stopped module) is dropped, and the periods start again where the
// module's first sample lies, on the offline clock's grid. The old grid's
// periods not run yet are dropped with it, those the device still plays
// included: on the offline clock no period comes between a module's start
// and its first period, and a tick counted there would put every later
// picture a tick ahead of the music.
//
// Where music was playing, what is queued of it fades out over `fade_frames`
// first (see AudioOutput::discard_unplayed), and the new grid starts after that.
void restart_at_first_sample(std::size_t fade_frames = 0) {
    uint64_t from = live.rendered;
    from = std::min(from, live.feeding_output ? live.output.discard_unplayed(fade_frames)
                                              : live.output.heard(Clock::now()));
    live.queue.clear();
    live.cue_heard_from = no_cue;
    {
        std::lock_guard lock(live.handover_mutex);
        live.handover.clear();
    }
    live.rendered = from;
    live.grid_origin = from;
    live.grid_first = 0;
    live.grid_periods = 0;
}

std::size_t jump_fade_frames() { return static_cast<std::size_t>(live.sample_rate) * jump_fade_ms / 1000; }

void ensure_thread() {
    if (live.thread.joinable()) return;
    live.stop = false;
    if (!live.feeding_output) live.output.follow_system_clock(Clock::now(), live.sample_rate);
    live.thread = std::thread(player_thread);
}

void stop_thread() {
    {
        std::lock_guard lock(live.mutex);
        live.stop = true;
    }
    live.wake.notify_all();
    if (live.thread.joinable()) live.thread.join();
}

std::vector<std::string> output_names() {
    return live.sdl_audio ? AudioOutput::device_names() : std::vector<std::string>{};
}

bool open_output(const char* name) {
    return live.sdl_audio && live.output.open(name, live.sample_rate, live.channels, &live.wake);
}

// Opens the output the settings name; none that opens means "No sound".
bool open_chosen_output() {
    switch (live.settings.output) {
        case OutputChoice::no_sound: return false;
        case OutputChoice::named: return open_output(live.settings.device_name.c_str());
        case OutputChoice::detect:
            if (open_output(nullptr)) return true;
            for (const std::string& name : output_names())
                if (open_output(name.c_str())) return true;
            return false;
    }
    return false;
}

void make_ready() {
    if (live.initialised) return;
    live.sample_rate = live.settings.mixing_rate;
    live.channels = live.settings.channels == 1 ? 1 : 2;
    {
        console::LibraryNoiseMuted quiet;
        live.feeding_output = open_chosen_output();
    }
    if (!live.feeding_output && live.settings.output != OutputChoice::no_sound)
        std::fprintf(stderr, "zandrik: no sound device, playing silent\n");
    live.initialised = true;
}

}  // namespace

void set_live_settings(const LiveSettings& settings) {
    live.settings = settings;
    if (std::find(std::begin(mixing_rates), std::end(mixing_rates), settings.mixing_rate) == std::end(mixing_rates))
        live.settings.mixing_rate = LiveSettings{}.mixing_rate;
    live.settings.channels = settings.channels == 1 ? 1 : 2;
}

const LiveSettings& live_settings() { return live.settings; }

std::string output_in_use() {
    std::lock_guard lock(live.mutex);
    return live.feeding_output ? live.output.name() : no_sound_name;
}

void drop_output() {
    std::lock_guard lock(live.mutex);
    if (live.feeding_output) live.output.follow_system_clock(Clock::now(), live.sample_rate);
    live.feeding_output = false;
}

void startup() {
    live.settings = LiveSettings{};
    live.settings.display = video::display_settings();
}

bool detect_device() {
    console::LibraryNoiseMuted quiet;
    if (!live.sdl_audio) live.sdl_audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return live.sdl_audio;
}

bool config_menu() {
    LiveSettings chosen = live.settings;
    if (!run_config_menu(chosen, output_names())) return false;
    live.settings = chosen;
    video::set_display_settings(chosen.display);
    return true;
}

bool initialise() {
    std::lock_guard lock(live.mutex);
    make_ready();
    return live.feeding_output || live.settings.output == OutputChoice::no_sound;
}

void start_timer(uint32_t rate_millihertz) {
    std::lock_guard lock(live.mutex);
    make_ready();
    if (rate_millihertz != live.rate_millihertz || !live.thread.joinable()) {
        // The new timer's periods start where rendering stands.
        live.rate_millihertz = rate_millihertz;
        live.grid_origin = live.rendered;
        live.grid_first = 0;
        live.grid_periods = 0;
    }
    ensure_thread();
}

Playback* play_module(Module* module, int loop) {
    if (module == nullptr) return nullptr;
    {
        std::lock_guard lock(live.mutex);
        make_ready();
    }
    auto player = ModulePlayer::start(*module, live.sample_rate, live.channels, loop != 0);
    if (!player) return nullptr;
    {
        std::lock_guard lock(live.mutex);
        live.player = std::move(player);
        restart_at_first_sample();
        begin_playback();
        ensure_thread();
    }
    live.wake.notify_all();
    return &the_playback();
}

Playback* play_song(const SongRender& song, uint64_t first_period) {
    {
        std::lock_guard lock(live.mutex);
        make_ready();
        if (song.sample_rate() != live.sample_rate || song.channels() != live.channels) return nullptr;
        // Out of what plays, and into a song that does not start at its start.
        const std::size_t fade_out = live.player ? jump_fade_frames() : 0;
        const std::size_t fade_in = live.player || first_period > 0 ? jump_fade_frames() : 0;
        live.player = std::make_unique<SongPlayer>(song, first_period, fade_in);
        restart_at_first_sample(fade_out);
        live.grid_first = first_period;
        begin_playback();
        // The first periods at once, from the buffer: the device finds the
        // new sound behind the fade, however long the player thread takes to wake.
        for (int i = 0; i < periods_queued_at_a_jump && !live.queue.full(); ++i) render_period();
        ensure_thread();
    }
    live.wake.notify_all();
    return &the_playback();
}

bool stop_module(Playback* playback) {
    if (playback != &the_playback()) return false;
    {
        std::lock_guard lock(live.mutex);
        live.player.reset();
        restart_at_first_sample(jump_fade_frames());
    }
    forget_handed_over_playback();
    end_playback();
    return true;
}

void begin_close() {
    stop_thread();
    if (!live.closing_output.joinable()) live.closing_output = std::thread([] { live.output.close(); });
}

bool close() {
    stop_thread();
    if (live.closing_output.joinable()) live.closing_output.join();
    clear_timer_callbacks();
    end_playback();
    std::lock_guard lock(live.mutex);
    live.player.reset();
    live.queue.clear();
    live.cue_heard_from = no_cue;
    {
        std::lock_guard handover_lock(live.handover_mutex);
        live.handover.clear();
    }
    live.output.close();
    live.feeding_output = false;
    live.rendered = live.grid_origin = live.grid_first = live.grid_periods = 0;
    live.volume_percent = live.block_volume = 100;
    live.rate_millihertz = default_timer_rate_millihertz;
    live.initialised = false;
    if (live.sdl_audio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    live.sdl_audio = false;
    return true;
}

OutputFormat output_format() {
    std::lock_guard lock(live.mutex);
    make_ready();
    return {live.sample_rate, live.channels};
}

void set_volume(int percent) {
    std::lock_guard lock(live.mutex);
    live.volume_percent = std::clamp(percent, 0, 100);
}

void note_picture_latency(microseconds latency) {
    if (latency.count() <= 0) return;  // nothing presented: nothing learnt
    // A present that stalled (the display server busy for a moment) moves
    // the mean only as far as an ordinary slow one: a burst of them must not
    // put the pictures ahead of their sound.
    const int64_t mean = picture_latency_us.load(std::memory_order_relaxed);
    const int64_t seen = std::min<int64_t>({latency.count(), microseconds(longest_picture_lead).count(),
                                            mean + microseconds(largest_picture_latency_step).count()});
    picture_latency_us.store(mean + (seen - mean) / picture_latency_smoothing, std::memory_order_relaxed);
}

// Until a period is heard, or max_wait_ms (at once with 0): the periods are
// taken from the rendered queue as their time comes, so the frame wakes on
// its own timer rather than on another thread's call.
void wait_for_heard_period(int max_wait_ms) {
    const Clock::time_point give_up = Clock::now() + milliseconds(max_wait_ms);
    for (;;) {
        Clock::time_point next_due;
        {
            std::unique_lock lock(live.mutex);
            next_due = hand_over_heard(lock, Clock::now());
        }
        std::unique_lock lock(live.handover_mutex);
        const Clock::time_point now = Clock::now();
        if (!live.handover.empty() || now >= give_up) return;
        const Clock::time_point until = std::min(give_up, std::max(next_due, now + shortest_sleep));
        if (live.period_heard.wait_until(lock, until, [] { return !live.handover.empty(); })) return;
    }
}

void wait_timer(int max_wait_ms) {
    wait_for_heard_period(std::max(max_wait_ms, 0));
    std::unique_lock lock(live.handover_mutex);
    // One period a frame while the frames keep up, as on the offline clock:
    // parts whose frames build on the frame before (trails, glows that fade
    // a step a frame) then draw the very same pictures. Frames that fall
    // further behind catch up at once: the periods past the allowance run
    // in one batch. A period with synchronisation commands, or one that
    // moves to another song position, still ends the batch: the frame after
    // it is drawn at that tick, as on the offline clock, since parts
    // remember the tick a command came at, and a part that ends on the new
    // position hands the periods after it to the next part, which counts
    // them from its start.
    while (!live.handover.empty()) {
        const PeriodEvents& events = live.handover.front();
        const bool ends_batch = events.sync_count > 0 ||
                                (events.playing && events.status.position != the_playback().position);
        run_timer_period(events);
        live.handover.pop();
        if (ends_batch || live.handover.size() <= periods_behind_allowed) break;
    }
}

}  // namespace sound
