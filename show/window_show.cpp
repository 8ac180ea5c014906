// The show in its window as a player: start-up and shutdown as the plain
// sequence has them, and in between one loop that keeps the picture on the
// sound and answers the player's keys.
//
// The sound plays from the song's PCM, from the period of the frame on
// screen; each timer period heard is counted, and the frame of the period
// now heard is shown, as in the plain show: a frame is drawn ahead of its
// period and presented when the period is handed over, one frame a period,
// so the pictures are the offline show's. A jump (a seek, the start of a
// looped part again) shows its frame at once and plays the sound from its
// period, with a short fade out of the old sound and into the new.
//
// The song renders on a thread and the checkpoints are taken on another
// (show/background.h); the loop takes the controller's lock only while it
// draws.
#include "show/window_show.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/console/console.h"
#include "platform/sound/sound_library.h"
#include "platform/video/ptc.h"
#include "shell/data_files.h"
#include "shell/fatal.h"
#include "shell/globals.h"
#include "shell/screen.h"
#include "shell/sync.h"
#include "shell/timing.h"
#include "show/background.h"
#include "show/controller.h"
#include "show/player_status.h"
#include "show/stages.h"
#include "show/start_point.h"

namespace {

using viewer::frames_per_second;

constexpr uint32_t timer_rate_millihertz = 70000;  // 70 ticks per second
constexpr int64_t seek_frames = 5 * frames_per_second;
constexpr int64_t short_seek_frames = frames_per_second;
// Page Up within this many frames of a part's start goes to the part before.
constexpr int64_t part_back_frames = 2 * frames_per_second;
// Frames a late view draws to catch up with the sound; farther behind (the
// window was held up), it seeks.
constexpr int64_t max_catch_up = 35;
constexpr int volume_step = 10;
// The longest the loop sleeps without looking at the window's events.
constexpr int max_key_wait_ms = 20;

struct WindowShow {
    viewer::ShowController show;
    viewer::BackgroundWork work;
    bool work_started = false;
    bool view_holds_lock = false;  // the show's thread is inside the controller
    bool playing = false;          // the show has started and not ended
    bool paused = false;
    int volume = 100;
    bool muted = false;
    int64_t on_screen = -1;        // the frame presented last
    uint64_t first_period = 0;     // the song period the sound plays from
    sound::Playback* playback = nullptr;
    // Syncs the view has taken, and how many of them the last present
    // showed; the checkpoints' thread takes syncs of its own meanwhile.
    uint32_t view_cues = 0;
    uint32_t cues_shown = 0;
    bool jump_unshown = false;     // a jump's frame is in the surface, its present left out (see show_jump)
    int64_t pending_frame = -1;    // a jump waiting for the checkpoints to reach its frame
    int pending_part = -1;         // or for the part's first frame to be found

    // The player's keys, from the window's event pump to the loop.
    static constexpr int key_capacity = 32;
    struct Key {
        video::PlayerKey key;
        int digit;
    };
    Key keys[key_capacity];
    int key_count = 0;
};

// Never destroyed: the background threads may still run while the process exits.
WindowShow& the_show = *new WindowShow;

// Timer periods heard since the sound last started to play.
std::atomic<uint64_t> periods_heard{0};

void count_period() { periods_heard.fetch_add(1); }

void queue_player_key(video::PlayerKey key, int digit) {
    WindowShow& w = the_show;
    if (w.key_count < WindowShow::key_capacity) w.keys[w.key_count++] = {key, digit};
}

// The controller, held for one call from the show's thread.
class ViewLock {
public:
    ViewLock() : hold_(take(the_show.show)) { the_show.view_holds_lock = true; }
    ~ViewLock() { the_show.view_holds_lock = false; }
    ViewLock(const ViewLock&) = delete;
    ViewLock& operator=(const ViewLock&) = delete;

private:
    // The lock, the checkpoints' thread told to let it go at its next slice's end.
    static std::unique_lock<std::mutex> take(viewer::ShowController& show) {
        show.waiting_for_lock.fetch_add(1);
        std::unique_lock<std::mutex> hold(show.lock);
        show.waiting_for_lock.fetch_sub(1);
        return hold;
    }
    std::unique_lock<std::mutex> hold_;
};

// Before any teardown. A fatal error inside the controller leaves the lock
// held, and the workers wait on it until the process is gone: then they are
// only told to stop, never waited for.
void stop_background() {
    WindowShow& w = the_show;
    if (!w.work_started) return;
    w.work.stop = true;
    if (w.view_holds_lock) return;
    viewer::stop_background_work(w.work);
    w.work_started = false;
}

// The view's next frame (under the lock), counting the syncs it takes.
bool step_view() {
    WindowShow& w = the_show;
    const uint32_t before = syncs_taken();
    const bool more = viewer::step_forward(w.show);
    w.view_cues += syncs_taken() - before;
    return more;
}

void present_view() {
    WindowShow& w = the_show;
    w.jump_unshown = false;
    std::memcpy(lock_surface(), w.show.view.screen.data(), sizeof(uint16_t) * screen_pixels);
    present_surface(w.view_cues != w.cues_shown);
    w.cues_shown = w.view_cues;
    w.on_screen = viewer::shown_frame(w.show);
}

// A jump's frame is shown at once, in the display refresh of the key: the
// display would leave it out where its refresh has a picture already, or
// its presenter is still busy; then it is presented again as the loop waits,
// until it is on screen.
void show_jump() {
    video::present_next_at_once();
    present_view();
    the_show.jump_unshown = video::last_present_time().count() == 0;
}

void show_unshown_jump() {
    if (!the_show.jump_unshown) return;
    video::present_next_at_once();
    present_surface(false);
    the_show.jump_unshown = video::last_present_time().count() == 0;
}

void apply_volume() { sound::set_volume(the_show.muted ? 0 : the_show.volume); }

// The sound from the period of frame `frame`.
void play_from(int64_t frame) {
    WindowShow& w = the_show;
    const uint64_t first = static_cast<uint64_t>(std::max<int64_t>(frame, 0));
    {
        ViewLock hold;
        viewer::song_period(w.show, first + 1);  // the song's thread is far ahead; else this waits for it
    }
    periods_heard = 0;
    w.first_period = first;
    w.playback = sound::play_song(w.show.song, first);
    if (w.playback == nullptr) fatal_error("MIDAS", "Could not play module", nullptr);
}

// The sound of the frame on screen, from its period.
void play_from_screen() { play_from(the_show.on_screen); }

void stop_sound() {
    if (the_show.playback != nullptr) sound::stop_module(the_show.playback);
    the_show.playback = nullptr;
}

// What the workers have found so far, read under the lock: the parts'
// first frames and the show's length.
struct Found {
    int64_t part_start[viewer::part_count];
    int64_t length = -1;  // frames of the show; the song's first wrap bounds it before; -1 while neither is known
    uint32_t position = 0;  // the song position of the view's frame

    // The part whose frames include `frame`.
    int part_of(int64_t frame) const {
        for (int part = viewer::part_count - 1; part >= 0; --part)
            if (part_start[part] >= 0 && part_start[part] <= frame) return part;
        return 0;
    }
};

Found found() {
    const viewer::ShowController& show = the_show.show;
    ViewLock hold;
    Found f;
    std::copy(std::begin(show.part_start), std::end(show.part_start), f.part_start);
    f.length = show.show_frames;
    f.position = music_position.load();
    if (f.length < 0 && show.song.complete())
        for (std::size_t i = 0; i < show.song.periods_ready(); ++i)
            if (show.song.period(i).loop_count > 0) {
                f.length = static_cast<int64_t>(i) + 1;
                break;
            }
    return f;
}

void show_status() {
    WindowShow& w = the_show;
    const Found f = found();
    PlayerStatus status;
    const int64_t frame = w.pending_frame >= 0 ? w.pending_frame : w.on_screen;
    status.frame = frame;
    status.length = f.length;
    status.part = w.pending_part >= 0 ? w.pending_part : f.part_of(frame);
    status.position = f.position;
    status.paused = w.paused;
    status.looping = w.show.looped_part >= 0;
    status.volume = w.volume;
    status.muted = w.muted;
    show_player_status(status);
}

// Shows frame `frame` now and, unless paused, plays from it. Where the
// checkpoints do not reach it yet (the first seconds of the show), the
// jump waits for them with the sound stopped, the window answering
// meanwhile, rather than drawing there itself.
void jump_to(int64_t frame) {
    WindowShow& w = the_show;
    w.pending_part = -1;
    {
        ViewLock hold;
        if (w.show.show_frames > 0) frame = std::min(frame, w.show.show_frames - 1);
        frame = std::max<int64_t>(frame, 0);
        if (viewer::frames_to_draw_for(w.show, frame) > static_cast<int64_t>(w.show.spacing)) {
            w.pending_frame = frame;
        } else {
            w.pending_frame = -1;
            viewer::seek(w.show, frame);
        }
    }
    if (w.pending_frame >= 0) {
        stop_sound();
        return;
    }
    show_jump();
    if (!w.paused) play_from_screen();
}

void jump_to_part(int part) {
    const Found f = found();
    if (f.part_start[part] >= 0) {
        jump_to(f.part_start[part]);
        return;
    }
    stop_sound();
    the_show.pending_frame = -1;
    the_show.pending_part = part;
}

bool jump_pending() { return the_show.pending_frame >= 0 || the_show.pending_part >= 0; }

// A waiting jump, once the checkpoints reach it (a part the show ends
// before is given up).
void resolve_pending() {
    WindowShow& w = the_show;
    if (w.pending_part >= 0) {
        const Found f = found();
        bool done;
        {
            ViewLock hold;
            done = w.show.ahead_done;
        }
        if (f.part_start[w.pending_part] >= 0) {
            w.pending_frame = f.part_start[w.pending_part];
            w.pending_part = -1;
        } else if (done) {
            w.pending_part = -1;
            if (!w.paused) play_from_screen();
        }
    }
    if (w.pending_frame >= 0) jump_to(w.pending_frame);
}

void set_paused(bool paused) {
    WindowShow& w = the_show;
    if (w.paused == paused) return;
    w.paused = paused;
    if (jump_pending()) return;  // the jump plays, or not, when it lands
    if (paused) {
        // The frame drawn ahead is shown: the picture held is the view's.
        show_jump();
        stop_sound();
    } else {
        play_from_screen();
    }
}

void answer_key(const WindowShow::Key& key) {
    WindowShow& w = the_show;
    using video::PlayerKey;
    const Found f = found();
    // Moves count from where a waiting jump goes.
    const int64_t base = w.pending_frame >= 0 ? w.pending_frame : w.on_screen;
    const int part = w.pending_part >= 0 ? w.pending_part : f.part_of(base);
    switch (key.key) {
        case PlayerKey::none: return;
        case PlayerKey::pause: set_paused(!w.paused); break;
        case PlayerKey::back: jump_to(base - seek_frames); break;
        case PlayerKey::forward: jump_to(base + seek_frames); break;
        case PlayerKey::back_a_little: jump_to(base - short_seek_frames); break;
        case PlayerKey::forward_a_little: jump_to(base + short_seek_frames); break;
        case PlayerKey::next_part:
            if (part + 1 < viewer::part_count) jump_to_part(part + 1);
            break;
        case PlayerKey::previous_part: {
            const bool near_start = f.part_start[part] < 0 || base - f.part_start[part] < part_back_frames;
            jump_to_part(near_start ? std::max(part - 1, 0) : part);
            break;
        }
        case PlayerKey::tick_back:
            if (w.paused) jump_to(base - 1);
            break;
        case PlayerKey::tick_forward:
            if (w.paused) jump_to(base + 1);
            break;
        case PlayerKey::start: jump_to(0); break;
        case PlayerKey::loop: {
            ViewLock hold;
            viewer::loop_part(w.show, w.show.looped_part < 0);
            break;
        }
        case PlayerKey::mute:
            w.muted = !w.muted;
            apply_volume();
            break;
        case PlayerKey::louder:
            w.volume = std::min(w.volume + volume_step, 100);
            w.muted = false;
            apply_volume();
            break;
        case PlayerKey::quieter:
            w.volume = std::max(w.volume - volume_step, 0);
            apply_volume();
            break;
        case PlayerKey::fraction:
            if (f.length > 0) jump_to(f.length * key.digit / 10);
            break;
    }
    show_status();
}

void answer_keys() {
    WindowShow& w = the_show;
    // A key's answer may pump the window's events (a present): take the queue first.
    while (w.key_count > 0) {
        const WindowShow::Key key = w.keys[0];
        std::memmove(w.keys, w.keys + 1, sizeof(WindowShow::Key) * static_cast<std::size_t>(--w.key_count));
        answer_key(key);
        if (!w.playing) return;
    }
}

// The window's events and keys; Escape leaves through quit_hook.
void look_at_window() {
    video::pump_events();
    if (escape_pressed == 1 && quit_hook != nullptr) quit_hook();
    show_unshown_jump();
    answer_keys();
}

// Draws the frame after the one on screen, ahead of its period; false when
// the show is over. A looped part going round is a jump.
bool draw_ahead() {
    WindowShow& w = the_show;
    bool more;
    int64_t drawn;
    {
        ViewLock hold;
        more = step_view();
        drawn = viewer::shown_frame(w.show);
    }
    if (more && drawn != w.on_screen + 1) {
        show_jump();
        play_from_screen();
    }
    return more;
}

// The frame whose period was heard last (the one on screen before any is).
int64_t heard_frame() {
    const uint64_t heard = periods_heard.load();
    return heard == 0 ? the_show.on_screen : static_cast<int64_t>(the_show.first_period + heard - 1);
}

// Until the period of the frame drawn ahead is heard, then shows it (or a
// later one, drawn at once, where the view fell behind).
void show_when_heard() {
    WindowShow& w = the_show;
    for (;;) {
        look_at_window();
        if (!w.playing || w.paused || jump_pending()) return;
        const int64_t drawn = viewer::shown_frame(w.show);
        if (drawn <= w.on_screen) return;  // a key showed it already
        const int64_t heard = heard_frame();
        if (heard >= drawn) {
            if (heard > drawn) {
                ViewLock hold;
                if (heard - drawn <= max_catch_up) {
                    while (viewer::shown_frame(w.show) < heard && step_view()) {
                    }
                } else {
                    viewer::seek(w.show, heard);
                }
            }
            present_view();
            return;
        }
        sound::wait_timer(max_key_wait_ms);
    }
}

void run_show() {
    WindowShow& w = the_show;
    while (w.playing) {
        if (w.paused || jump_pending()) {
            look_at_window();
            if (jump_pending()) resolve_pending();
            refresh_player_status();
            if (w.paused || jump_pending()) sound::wait_timer(max_key_wait_ms);
            continue;
        }
        if (viewer::shown_frame(w.show) == w.on_screen && !draw_ahead()) {
            w.playing = false;
            break;
        }
        show_when_heard();
    }
}

// ZANDRIK_START: the frame the show starts at, drawn and waiting for its
// period like any other; the first frame (not drawn yet) without one.
int64_t place_start() {
    WindowShow& w = the_show;
    const char* text = std::getenv("ZANDRIK_START");
    if (text == nullptr || *text == '\0') return 0;
    viewer::StartPoint point;
    std::string error;
    int64_t frame = 0;
    bool found;
    {
        ViewLock hold;
        found = viewer::parse_start_point(text, point, error) && viewer::find_start_frame(w.show, point, frame, error);
        if (!found) viewer::replay(w.show);  // the show's first frame then
        // The sound is not started yet: the frame waits for its period like any other.
    }
    if (!found) std::fprintf(stderr, "zandrik: %s; starting at the start\n", error.c_str());
    w.on_screen = viewer::shown_frame(w.show) - 1;
    return viewer::shown_frame(w.show);
}

}  // namespace

int window_show_main(int argc, char** /*argv*/) {
    WindowShow& w = the_show;
    report_through_shell();
    console::guard_terminal();

    start_sound_with_banners(argc > 1);
    const sound::OutputFormat format = sound::output_format();
    if (!viewer::open_song(w.show, data_file_path("ZANDRIK.XM").c_str(), format.sample_rate, format.channels))
        fatal_error("MIDAS", "Could not load file", "ZANDRIK.XM");

    Window window;
    make_display(window);
    viewer::init_early_parts(w.show);
    stop_work_hook = stop_background;
    viewer::start_song_work(w.show, w.work);
    w.work_started = true;

    wait_at_prompt();
    // The parts the plain show loads while its music plays, before the first
    // frame here: every frame the checkpoints take needs them.
    viewer::init_late_parts(w.show);
    viewer::start_checkpoint_work(w.show, w.work);
    open_window(window);

    const int64_t first_frame = place_start();
    if (!sound::set_timer_callbacks(timer_rate_millihertz, count_period, nullptr))
        fatal_error("MIDAS", "Could not play module", nullptr);
    quit_hook = quit_demo;
    install_keyboard_handler();
    video::set_player_key_hook(queue_player_key);
    w.playing = true;
    play_from(first_frame);
    run_show();

    video::set_player_key_hook(nullptr);
    restore_keyboard_handler();
    stop_background();
    sound::remove_timer_callbacks();
    if (w.playback != nullptr && !sound::stop_module(w.playback))
        fatal_error("MIDAS", "Could not stop module", nullptr);
    w.playback = nullptr;
    close_window_and_sound(window);
    return 0;
}
