// The show in a web page, as a viewer: main prints the demo's banners and
// opens the sound as soon as the program is there; the page writes the three
// data files into the program's in-memory file system as each is whole
// (forged by its workers, or kept from the last visit; nothing is downloaded
// but the programs) and opens the seekable show a step at a time
// (zv_open_step), the last step printing the prompt; from there the page
// (web/viewer.js) drives it through the zv_ functions below, on its
// animation frames and for its keys and controls.
//
// On each animation frame the view is stepped to the frame whose tick is
// being heard, and the sound is scheduled from the whole song's PCM; the
// song's render and the checkpoints go on in slices within a time budget, so
// the page never stands still for long. A seek that the checkpoints do not
// reach yet waits for them (the screen holds, the sound stops) rather than
// drawing thousands of frames at once.
#include <emscripten.h>
#include <libopenmpt/libopenmpt.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "forge/xm_writer.h"
#include "platform/console/console.h"
#include "platform/sound/player.h"
#include "platform/video/ptc.h"
#include "platform/web/page.h"
#include "platform/web/song_playback.h"
#include "shell/data_files.h"
#include "shell/fatal.h"
#include "shell/globals.h"
#include "shell/report.h"
#include "show/controller.h"
#include "show/start_point.h"
#include "platform/video/frame_hash.h"

namespace {

enum Stage { at_prompt = 0, playing = 1, ended = 2 };
enum class Pending { none, frame, part, position };

// Work on the song and the checkpoints per animation frame, ms: beside a
// playing show, and while nothing plays or a seek waits for it (a slice may
// run past the budget by its own length: the frame stays under 50 ms).
constexpr double playing_budget_ms = 7;
constexpr double idle_budget_ms = 24;
constexpr std::size_t song_slice_periods = 8;
// Frames per checkpoint slice beside a playing show, and otherwise: each
// slice also parks and restores the view.
constexpr int playing_slice_frames = 4;
constexpr int idle_slice_frames = 8;
// A forward step of more frames than this is taken as a seek (the page was
// hidden or held up); it never happens in a show that keeps up.
constexpr int64_t max_steps = 35;
// Page Up within this many frames of a part's start goes to the part before.
constexpr int64_t part_back_frames = 2 * viewer::frames_per_second;
constexpr int status_fields = 20;

struct Viewer {
    viewer::ShowController show;
    viewer::ShowOpening opening;  // the show's opening, a step at a time
    int warm_up_done = 0;         // pieces of the song's warm-up run
    sound::SongPlayback sound;
    std::unique_ptr<PTC> display;
    Stage stage = at_prompt;
    bool paused = false;
    Pending pending = Pending::none;
    int64_t pending_value = 0;
    int64_t wrap_frame = -1;      // the song's first wrap, the show's length until it is known
    uint64_t ticks_heard = 0;     // ticks the view has followed the sound by, for the page's figures
    uint64_t jumps = 0;           // seeks shown, for the page's latency figures
    int64_t last_heard = 0;       // the song sample heard at the last frame
    bool prompt_painted = false;  // the first frame paints the prompt before any background work
    double longest_work_ms = 0;   // the longest zv_frame
    int sample_rate = 0;          // the audio context's, from the sound's open
    double status[status_fields] = {};
    char hash_text[17] = {};
};

Viewer* the_viewer = nullptr;

uint64_t sample_at(int64_t frame) { return viewer::sound_sample_at(the_viewer->show, static_cast<uint64_t>(frame)); }

// The frame whose sound holds song sample `sample`.
int64_t frame_of_sample(uint64_t sample) {
    const int rate = the_viewer->show.song.sample_rate();
    int64_t frame = static_cast<int64_t>(sample * viewer::frames_per_second / static_cast<uint64_t>(rate));
    while (sample_at(frame + 1) <= sample) ++frame;
    while (frame > 0 && sample_at(frame) > sample) --frame;
    return frame;
}

std::size_t song_samples(void* source, uint64_t first, std::size_t frames, int16_t* out) {
    return viewer::copy_sound(*static_cast<viewer::ShowController*>(source), first, frames, out);
}

// The show's length in frames: exact once known, else the song's first wrap; -1 before either.
int64_t total_frames() {
    Viewer& v = *the_viewer;
    if (v.show.show_frames >= 0) return v.show.show_frames;
    if (v.wrap_frame < 0 && v.show.song.complete()) {
        for (std::size_t i = 0; i < v.show.song.periods_ready(); ++i)
            if (v.show.song.period(i).loop_count > 0) {
                v.wrap_frame = static_cast<int64_t>(i) + 1;
                break;
            }
    }
    return v.wrap_frame;
}

// The frame after the looped part's last, or -1 while it is not known.
int64_t loop_end_frame() {
    const viewer::ShowController& show = the_viewer->show;
    const int part = show.looped_part;
    if (part < 0 || show.part_start[part] < 0) return -1;
    return part + 1 < viewer::part_count ? show.part_start[part + 1] : show.show_frames;
}

void update_sound_bounds() {
    Viewer& v = *the_viewer;
    v.sound.set_end(v.show.show_frames >= 0 ? static_cast<int64_t>(sample_at(v.show.show_frames)) : -1);
    const int64_t loop_end = loop_end_frame();
    if (loop_end >= 0)
        v.sound.set_loop(static_cast<int64_t>(sample_at(loop_end)), sample_at(v.show.part_start[v.show.looped_part]));
    else
        v.sound.set_loop(-1, 0);
}

void present() { the_viewer->display->present(the_viewer->show.view.screen.data(), screen_width, screen_height); }

// No more than from a checkpoint to the next: what every seek costs once
// the checkpoints are all taken.
bool seek_is_cheap(int64_t frame) {
    return viewer::frames_to_draw_for(the_viewer->show, frame) <= static_cast<int64_t>(the_viewer->show.spacing);
}

int64_t clamp_frame(int64_t frame) {
    const int64_t total = total_frames();
    if (total > 0) frame = std::min(frame, total - 1);
    return std::max<int64_t>(frame, 0);
}

// Shows `frame` and, unless paused, plays from it.
void show_at(int64_t frame) {
    Viewer& v = *the_viewer;
    v.pending = Pending::none;
    viewer::seek(v.show, frame);
    present();
    ++v.jumps;
    update_sound_bounds();
    if (!v.paused) v.sound.play_from(sample_at(viewer::shown_frame(v.show)));
}

// A seek now, or once the checkpoints reach its frame (the sound waits with it).
void seek_to(int64_t frame) {
    Viewer& v = *the_viewer;
    if (v.stage != playing) return;  // at the prompt and after the end the show starts from zv_start
    frame = clamp_frame(frame);
    if (seek_is_cheap(frame)) {
        show_at(frame);
        return;
    }
    v.pending = Pending::frame;
    v.pending_value = frame;
    v.sound.stop();
}

void seek_to_part(int part) {
    Viewer& v = *the_viewer;
    if (v.stage != playing) return;
    part = std::clamp(part, 0, viewer::part_count - 1);
    if (v.show.part_start[part] >= 0) {
        seek_to(v.show.part_start[part]);
        return;
    }
    v.pending = Pending::part;
    v.pending_value = part;
    v.sound.stop();
}

// The frame a part or song position waiting to be sought names, once known.
void resolve_pending() {
    Viewer& v = *the_viewer;
    if (v.pending == Pending::part) {
        const int64_t start = v.show.part_start[v.pending_value];
        if (start >= 0) {
            v.pending = Pending::frame;
            v.pending_value = start;
        } else if (v.show.ahead_done) {
            v.pending = Pending::none;  // the show ends before it: stay
        }
    }
    if (v.pending == Pending::position) {
        // Frame f is drawn hearing the position period f - 1 ended on.
        for (std::size_t period = 0; period < v.show.song.periods_ready(); ++period) {
            const sound::SongPeriod& heard = v.show.song.period(period);
            if (heard.loop_count > 0) break;
            if (heard.position >= v.pending_value) {
                v.pending = Pending::frame;
                v.pending_value = v.pending_value == 0 ? 0 : static_cast<int64_t>(period) + 1;
                break;
            }
        }
        if (v.pending == Pending::position && v.show.song.complete()) v.pending = Pending::none;
    }
    if (v.pending == Pending::frame) {
        const int64_t frame = clamp_frame(v.pending_value);
        if (seek_is_cheap(frame)) show_at(frame);
    }
}

// Draws the view on to `target` (the frame now heard): frame by frame, as
// the plain show draws them, or as a seek when it is far.
void follow_sound(int64_t target) {
    Viewer& v = *the_viewer;
    const int64_t shown = viewer::shown_frame(v.show);
    if (target == shown) return;
    if (target > shown && target - shown <= max_steps) {
        for (int64_t f = shown; f < target; ++f)
            if (!viewer::step_forward(v.show)) break;
        v.ticks_heard += static_cast<uint64_t>(target - shown);
    } else if (seek_is_cheap(target)) {
        viewer::seek(v.show, target);
    } else {
        v.pending = Pending::frame;
        v.pending_value = target;
        v.sound.stop();
        return;
    }
    present();
}

void end_show(int exit_code, bool farewell) {
    Viewer& v = *the_viewer;
    v.sound.stop();
    v.pending = Pending::none;
    v.display->close();
    v.stage = ended;
    if (farewell) console::print("%s", farewell_line());
    EM_ASM({ if (Module['onShowEnd']) Module['onShowEnd']($0); }, exit_code);
}

// The song's render first (the sound and every frame need it), then the checkpoints.
void background_work(double began, double budget_ms, int slice_frames) {
    Viewer& v = *the_viewer;
    while (emscripten_get_now() - began < budget_ms) {
        if (!v.show.song.complete()) {
            v.show.song.render_periods(song_slice_periods);
        } else if (!v.show.ahead_done) {
            viewer::work_ahead(v.show, slice_frames);
        } else {
            break;
        }
    }
}

void report() {
    Viewer& v = *the_viewer;
    const viewer::ShowController& show = v.show;
    double* s = v.status;
    s[0] = v.stage;
    s[1] = static_cast<double>(viewer::shown_frame(show));
    s[2] = frame_ticks.load();
    s[3] = music_position.load();
    s[4] = viewer::shown_part(show);
    s[5] = v.paused;
    s[6] = show.looped_part >= 0;
    s[7] = static_cast<double>(total_frames());
    s[8] = v.pending != Pending::none;
    s[9] = static_cast<double>(show.checkpoint_bytes);
    s[10] = static_cast<double>(show.checkpoints.size());
    s[11] = show.ahead_done;
    s[12] = show.song.complete();
    s[13] = show.song.complete() ? static_cast<double>(show.song.memory_bytes()) : 0;
    s[14] = static_cast<double>(v.sound.late_count());
    s[15] = v.sound.context_running();
    s[16] = v.longest_work_ms;
    s[17] = static_cast<double>(show.ahead_parked ? show.ahead_state.frame : 0);
    s[18] = static_cast<double>(v.jumps);
    s[19] = static_cast<double>(v.pending == Pending::frame ? v.pending_value : -1);
    page::report_clock(v.ticks_heard, music_position.load(), static_cast<uint64_t>(v.last_heard), v.sound.late_count(),
                       v.sound.context_running());
}

// The song's code run once on a module of a few bytes, in pieces, while the
// page still waits for the music: the browser compiles a program's
// functions as they are first called, and the song's steps then run on
// code that is ready instead of paying for it in one long task. The pieces:
// libopenmpt's loader alone (its first module also computes the library's
// resampling tables, once: the longest piece), then the loader with its
// pass over the song (the player's row and effect code), then our load and
// the player's start.
constexpr int warm_up_pieces = 3;

std::vector<uint8_t> tiny_module() {
    xm::Module tiny;
    tiny.name = "warm-up";
    tiny.channels = 2;
    tiny.orders = {0};
    xm::Pattern pattern;
    pattern.rows = 2;
    pattern.cells.resize(4);
    pattern.cells[0].note = 49;
    pattern.cells[0].instrument = 1;
    pattern.cells[1].effect = xm::sync_effect;
    pattern.cells[1].parameter = 1;
    pattern.cells[2].volume = 0x30;
    tiny.patterns = {pattern};
    xm::Instrument instrument;
    instrument.name = "tone";
    xm::Sample sample;
    for (int i = 0; i < 64; ++i) sample.data.push_back(static_cast<int16_t>(i % 16 < 8 ? 4000 : -4000));
    sample.loop = xm::LoopType::forward;
    sample.loop_length = 64;
    instrument.samples = {sample};
    instrument.volume_envelope.points = {{0, 64}, {10, 32}};
    tiny.instruments = {instrument};
    return xm::write_module(tiny);
}

void warm_up_piece(int piece) {
    const std::vector<uint8_t> bytes = tiny_module();
    if (piece < 2) {
        static const openmpt_module_initial_ctl loader_only[] = {{"load.skip_subsongs_init", "1"}, {nullptr, nullptr}};
        openmpt_module* parsed = openmpt_module_create_from_memory2(
            bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore, nullptr, nullptr,
            nullptr, piece == 0 ? loader_only : nullptr);
        if (parsed != nullptr) openmpt_module_destroy(parsed);
        return;
    }
    const char* path = "/tmp/warm-up.xm";
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    if (written) {
        sound::Module* module = sound::load_module(path);
        if (module != nullptr) {
            sound::ModulePlayer::start(*module, the_viewer->sample_rate, 2, true);
            sound::free_module(module);
        }
    }
    std::remove(path);
}

bool data_file_written(const char* name) {
    struct stat status;
    return stat(data_file_path(name).c_str(), &status) == 0;
}

}  // namespace

extern "C" {

// One step of the show's opening (show/controller.h), for the page to call
// once per task while the data files arrive: the song's steps once
// ZANDRIK.XM is written, the parts' once the others are too (the page
// writes each file when it is whole); until the music is there, a piece of
// the song's warm-up instead when `warm_up` (the page forges the music: a
// kept one is there at once). Returns the steps left after this one, 0 once
// the show is open and the prompt printed (then it does nothing), or -1
// when the next step's files are not all there yet (nothing done).
EMSCRIPTEN_KEEPALIVE int zv_open_step(int warm_up) {
    Viewer& v = *the_viewer;
    if (v.opening.next >= viewer::opening_step_count) return 0;
    if (!data_file_written("ZANDRIK.XM")) {
        if (!warm_up || v.warm_up_done == warm_up_pieces) return -1;
        warm_up_piece(v.warm_up_done++);
        return viewer::opening_step_count - v.opening.next + warm_up_pieces - v.warm_up_done;
    }
    if (!viewer::opening_reads_module_only(v.opening) &&
        (!data_file_written("zandrik.dat") || !data_file_written("ZANDRIK.3DS")))
        return -1;
    if (viewer::open_show_step(v.show, v.opening)) return viewer::opening_step_count - v.opening.next;
    console::print("Press the anykey to start the demo (ESC will quit)...\n");
    EM_ASM({ if (Module['onShowReady']) Module['onShowReady'](); });
    return 0;
}

// What opening step `step` does, for the page's figures.
EMSCRIPTEN_KEEPALIVE const char* zv_opening_step_name(int step) { return viewer::opening_step_name(step); }

// One animation frame of the page: the view follows the sound, the sound is
// scheduled ahead, then background work until the frame's budget is spent.
EMSCRIPTEN_KEEPALIVE void zv_frame() {
    Viewer& v = *the_viewer;
    const double began = emscripten_get_now();
    bool busy_view = false;
    double drawn_ms = -1;
    if (v.stage == playing) {
        if (v.pending != Pending::none) resolve_pending();
        if (v.pending == Pending::none && !v.paused) {
            busy_view = true;
            const int64_t heard = v.sound.heard_sample();
            if (heard >= 0) {
                v.last_heard = heard;
                const int64_t target = frame_of_sample(static_cast<uint64_t>(heard));
                const int64_t loop_end = loop_end_frame();
                if (v.show.show_frames >= 0 && target >= v.show.show_frames && v.show.looped_part < 0) {
                    end_show(0, false);
                } else if (loop_end >= 0 && target >= loop_end) {
                    // The loop's seam was already past when the loop began: go round now.
                    show_at(v.show.part_start[v.show.looped_part]);
                } else {
                    const double before = emscripten_get_now();
                    follow_sound(target);
                    drawn_ms = emscripten_get_now() - before;
                    if (v.show.show_frames >= 0 && viewer::shown_frame(v.show) >= v.show.show_frames) end_show(0, false);
                }
            }
            update_sound_bounds();
            if (v.stage == playing) v.sound.pump(song_samples, &v.show);
        }
    }
    if (drawn_ms >= 0) page::report_frame(drawn_ms, 0);
    if (!v.prompt_painted)
        v.prompt_painted = true;
    else if (busy_view)
        background_work(began, playing_budget_ms, playing_slice_frames);
    else
        background_work(began, idle_budget_ms, idle_slice_frames);
    v.longest_work_ms = std::max(v.longest_work_ms, emscripten_get_now() - began);
    report();
}

// Starts the show at `point` (a time "1:30", a part "fog", a song position
// "27"; empty: the start): at the prompt, and again after the end. False
// (starting at the beginning) when the point is none of these.
EMSCRIPTEN_KEEPALIVE int zv_start(const char* point_text) {
    Viewer& v = *the_viewer;
    v.stage = playing;
    v.paused = false;
    if (!v.display->is_open()) v.display->open(screen_width, screen_height, ptc_format_class_16bit, -1, -1, -1);
    viewer::loop_part(v.show, false);
    const std::string text = point_text;
    viewer::StartPoint point;
    std::string error;
    int64_t frame = 0;
    bool good = true;
    if (!text.empty() && !viewer::parse_start_point(text, point, error)) {
        std::fprintf(stderr, "zandrik: %s; starting at the start\n", error.c_str());
        good = false;
    } else if (!text.empty()) {
        switch (point.kind) {
            case viewer::StartPoint::time:
                frame = static_cast<int64_t>(point.seconds * viewer::frames_per_second + 1e-9);
                break;
            case viewer::StartPoint::part:
                seek_to_part(point.index);
                return 1;
            case viewer::StartPoint::position:
                v.pending = Pending::position;
                v.pending_value = point.index;
                v.sound.stop();
                resolve_pending();
                return 1;
        }
    }
    seek_to(frame);
    return good;
}

EMSCRIPTEN_KEEPALIVE void zv_seek(double frame) { seek_to(static_cast<int64_t>(frame)); }

// Seeks by `delta` frames from the frame on screen (or the one a seek waits for).
EMSCRIPTEN_KEEPALIVE void zv_seek_by(double delta) {
    Viewer& v = *the_viewer;
    const int64_t from = v.pending == Pending::frame ? v.pending_value : viewer::shown_frame(v.show);
    seek_to(from + static_cast<int64_t>(delta));
}

// The start of the next part (+1), or of this part (-1; within its first
// two seconds, of the part before).
EMSCRIPTEN_KEEPALIVE void zv_seek_part_step(int direction) {
    Viewer& v = *the_viewer;
    const int part = v.pending == Pending::part ? static_cast<int>(v.pending_value) : viewer::shown_part(v.show);
    if (direction > 0) {
        if (part + 1 < viewer::part_count) seek_to_part(part + 1);
        return;
    }
    const int64_t start = v.show.part_start[part];
    const bool near_start = start < 0 || viewer::shown_frame(v.show) - start < part_back_frames;
    seek_to_part(near_start ? std::max(part - 1, 0) : part);
}

EMSCRIPTEN_KEEPALIVE void zv_seek_part(int part) { seek_to_part(part); }

EMSCRIPTEN_KEEPALIVE void zv_pause(int on) {
    Viewer& v = *the_viewer;
    if (v.stage != playing || v.paused == (on != 0)) return;
    v.paused = on != 0;
    if (v.paused) {
        v.sound.stop();
    } else if (v.pending == Pending::none) {
        update_sound_bounds();
        v.sound.play_from(sample_at(viewer::shown_frame(v.show)));
    }
}

// One frame back or forward while paused.
EMSCRIPTEN_KEEPALIVE void zv_step(int delta) {
    Viewer& v = *the_viewer;
    if (v.stage != playing || !v.paused || v.pending != Pending::none) return;
    const int64_t shown = viewer::shown_frame(v.show);
    const int64_t total = total_frames();
    if (delta > 0 && total > 0 && shown + 1 >= total) return;
    viewer::step(v.show, delta);
    present();
    ++v.jumps;
}

EMSCRIPTEN_KEEPALIVE void zv_loop(int on) {
    viewer::loop_part(the_viewer->show, on != 0);
    update_sound_bounds();
}

// Escape during the show: the farewell line, as the plain show ends on it.
EMSCRIPTEN_KEEPALIVE void zv_quit() {
    if (the_viewer->stage == playing) end_show(1, true);
}

// Escape at the prompt: the demo's refusal, alone on the console.
EMSCRIPTEN_KEEPALIVE void zv_refuse() {
    Viewer& v = *the_viewer;
    if (v.stage != at_prompt) return;
    v.stage = ended;
    console::set_text_mode();
    console::print("%s", error_line("USER", "User tried to escape and suceeded", nullptr).c_str());
    EM_ASM({ if (Module['onShowEnd']) Module['onShowEnd'](1); });
}

// Field `field` of the figures report() keeps, in its order (web/viewer.js
// names them); field 0 takes them afresh.
EMSCRIPTEN_KEEPALIVE double zv_status(int field) {
    if (field == 0) report();
    return field >= 0 && field < status_fields ? the_viewer->status[field] : 0;
}

// The hash of the frame on screen, as the golden lists give it (16 hex digits).
EMSCRIPTEN_KEEPALIVE const char* zv_hash() {
    Viewer& v = *the_viewer;
    std::snprintf(v.hash_text, sizeof v.hash_text, "%016llx",
                  static_cast<unsigned long long>(frame_hash(v.show.view.screen.data())));
    return v.hash_text;
}

// The first frame of part `part`, -1 while not known.
EMSCRIPTEN_KEEPALIVE double zv_part_start(int part) {
    if (part < 0 || part >= viewer::part_count) return -1;
    return static_cast<double>(the_viewer->show.part_start[part]);
}

EMSCRIPTEN_KEEPALIVE const char* zv_part_name(int part) {
    if (part < 0 || part >= viewer::part_count) return "";
    return viewer::show_parts[part]->name;
}

}  // extern "C"

int main() {
    // Where page.js writes the data files before main.
    set_data_directory("/data");
    report_through_shell();
    console::set_text_mode();
    console::print("\nInitializing Quillane's hypedemo...\n");
    console::print(" \376 Initializing MIDAS digital sound system 1.1.1\n");
    the_viewer = new Viewer;
    the_viewer->sample_rate = the_viewer->sound.open();
    console::print(" \376 Initializing PrometheusTrueColor 0.61\n");
    the_viewer->display = std::make_unique<PTC>();
    // The page opens the show a step at a time from here (zv_open_step), as
    // its data files arrive.
    the_viewer->opening = viewer::ShowOpening{data_file_path("ZANDRIK.XM"), the_viewer->sample_rate};
    return 0;
}
