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
#include "show/start_point.h"

namespace {

using viewer::frames_per_second;

constexpr int escape_character = 27;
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
    uint32_t cues_shown = 0;       // syncs the view had taken at the last present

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
    ViewLock() : hold_(the_show.show.lock) { the_show.view_holds_lock = true; }
    ~ViewLock() { the_show.view_holds_lock = false; }
    ViewLock(const ViewLock&) = delete;
    ViewLock& operator=(const ViewLock&) = delete;

private:
    std::lock_guard<std::mutex> hold_;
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

void present_view() {
    WindowShow& w = the_show;
    const uint32_t cues = syncs_taken();
    std::memcpy(lock_surface(), w.show.view.screen.data(), sizeof(uint16_t) * screen_pixels);
    present_surface(cues != w.cues_shown);
    w.cues_shown = cues;
    w.on_screen = viewer::shown_frame(w.show);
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

// The show's length in frames once known (the checkpoints have reached its
// end, or the song's first wrap bounds it), else -1.
int64_t known_length() {
    const viewer::ShowController& show = the_show.show;
    if (show.show_frames >= 0) return show.show_frames;
    if (!show.song.complete()) return -1;
    for (std::size_t i = 0; i < show.song.periods_ready(); ++i)
        if (show.song.period(i).loop_count > 0) return static_cast<int64_t>(i) + 1;
    return -1;
}

// The part whose frames include `frame`, from the part starts found so far.
int part_of(int64_t frame) {
    const viewer::ShowController& show = the_show.show;
    for (int part = viewer::part_count - 1; part >= 0; --part)
        if (show.part_start[part] >= 0 && show.part_start[part] <= frame) return part;
    return 0;
}

void show_status() {
    WindowShow& w = the_show;
    PlayerStatus status;
    status.frame = w.on_screen;
    status.length = known_length();
    status.part = part_of(w.on_screen);
    status.position = music_position.load();
    status.paused = w.paused;
    status.looping = w.show.looped_part >= 0;
    status.volume = w.volume;
    status.muted = w.muted;
    show_player_status(status);
}

// Shows frame `frame` now and, unless paused, plays from it.
void jump_to(int64_t frame) {
    WindowShow& w = the_show;
    {
        ViewLock hold;
        viewer::seek(w.show, frame);
    }
    present_view();
    if (!w.paused) play_from_screen();
}

void jump_to_part(int part) {
    WindowShow& w = the_show;
    {
        ViewLock hold;
        viewer::seek_part(w.show, part);
    }
    present_view();
    if (!w.paused) play_from_screen();
}

void set_paused(bool paused) {
    WindowShow& w = the_show;
    if (w.paused == paused) return;
    w.paused = paused;
    if (paused) {
        // The frame drawn ahead is shown: the picture held is the view's.
        present_view();
        stop_sound();
    } else {
        play_from_screen();
    }
}

void answer_key(const WindowShow::Key& key) {
    WindowShow& w = the_show;
    using video::PlayerKey;
    const int64_t base = w.on_screen;
    switch (key.key) {
        case PlayerKey::none: return;
        case PlayerKey::pause: set_paused(!w.paused); break;
        case PlayerKey::back: jump_to(base - seek_frames); break;
        case PlayerKey::forward: jump_to(base + seek_frames); break;
        case PlayerKey::back_a_little: jump_to(base - short_seek_frames); break;
        case PlayerKey::forward_a_little: jump_to(base + short_seek_frames); break;
        case PlayerKey::next_part:
            if (part_of(base) + 1 < viewer::part_count) jump_to_part(part_of(base) + 1);
            break;
        case PlayerKey::previous_part: {
            const int part = part_of(base);
            const bool near_start = base - w.show.part_start[part] < part_back_frames;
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
        case PlayerKey::fraction: {
            const int64_t length = known_length();
            if (length > 0) jump_to(length * key.digit / 10);
            break;
        }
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
        more = viewer::step_forward(w.show);
        drawn = viewer::shown_frame(w.show);
    }
    if (more && drawn != w.on_screen + 1) {
        present_view();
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
        if (!w.playing || w.paused) return;
        const int64_t drawn = viewer::shown_frame(w.show);
        if (drawn <= w.on_screen) return;  // a key showed it already
        const int64_t heard = heard_frame();
        if (heard >= drawn) {
            if (heard > drawn) {
                ViewLock hold;
                if (heard - drawn <= max_catch_up) {
                    while (viewer::shown_frame(w.show) < heard && viewer::step_forward(w.show)) {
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
        if (w.paused) {
            look_at_window();
            refresh_player_status();
            if (w.paused) sound::wait_timer(max_key_wait_ms);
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

    console::set_text_mode();
    console::print("\nInitializing Quillane's hypedemo...\n");
    console::print(" \376 Initializing MIDAS digital sound system 1.1.1\n");
    if (!sound_init(argc - 1)) fatal_error("MIDAS", "Couldn't initialize", nullptr);
    const sound::OutputFormat format = sound::output_format();
    if (!viewer::open_song(w.show, data_file_path("ZANDRIK.XM").c_str(), format.sample_rate, format.channels))
        fatal_error("MIDAS", "Could not load file", "ZANDRIK.XM");

    console::print(" \376 Initializing PrometheusTrueColor 0.61\n");
    auto ptc = std::make_unique<PTC>();
    display = ptc.get();
    viewer::init_parts(w.show);
    stop_work_hook = stop_background;
    viewer::start_background_work(w.show, w.work);
    w.work_started = true;

    console::print("Press the anykey to start the demo (ESC will quit)...\n");
    if (console::wait_keystroke() == escape_character)
        fatal_error("USER", "User tried to escape and suceeded", nullptr);

    if (!display->open(320, 200, ptc_format_class_16bit, -1, -1, -1))
        fatal_error("PTC", "Could not initialize 320x200x16-bit", "get univbe!");
    auto screen = std::make_unique<Surface>(display, 320, 200, ptc_format_rgb565, 1, -1, -1);
    surface = screen.get();
    display_is_open = 1;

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
    // The sound device takes a couple of its blocks to let go: meanwhile the window closes.
    sound_begin_close();
    display->close();
    display_is_open = 0;
    if (!sound_close()) fatal_error("MIDAS", "Could not deinitialize", nullptr);
    screen.reset();
    surface = nullptr;
    ptc.reset();
    display = nullptr;
    return 0;
}
