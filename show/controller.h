// The show you can seek: the seven parts run frame by frame on a clock of
// their own, the song's timeline, so any frame of the show can be drawn
// again, exactly as the whole run draws it, and the sound heard from there
// taken from the whole-song PCM buffer.
//
// Frames count from the show's first (frame 0, drawn at tick 0) at one per
// 70 Hz tick; frame f is drawn, then the song's period f passes (its tick,
// its syncs, the song position heard at its end), as the frame wait passes
// it in the plain show. The sound heard while frame f is shown starts at
// sound_sample_at(f).
//
// Checkpoints of the whole show state (the timing globals, the waiting sync,
// the running part's own state) are taken at every part's start and every
// `spacing` frames (set before the first frame), as frames are first drawn
// and by work_ahead. A seek restores the nearest one at or before its target
// and draws on from there without sound.
//
// The parts keep their state in their own globals, as do the timing globals:
// one controller at a time, and its operations from one thread at a time
// (the background worker of show/background.h takes `lock` for each slice).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "parts/parts.h"
#include "platform/sound/song_render.h"
#include "platform/sound/sound_library.h"
#include "shell/globals.h"

namespace viewer {

constexpr int part_count = 7;
constexpr uint64_t default_checkpoint_spacing = 140;  // frames: 2 s of show
constexpr int frames_per_second = 70;

// The show order of the parts.
extern const DemoPart* const show_parts[part_count];

// The part named `name` ("opening", ..., "light"), or -1.
int find_part(const char* name);

// Where a run of the show stands: the frame it draws next and the part that
// draws it (part_count once the show is over), with the screen it draws into.
struct Cursor {
    uint64_t next_frame = 0;
    int part = 0;
    bool started = false;      // the part's start has run for this run of it
    uint8_t last_sync = 0;     // value of the last sync delivered: the waiting one, when one waits
    std::vector<uint16_t> screen = std::vector<uint16_t>(screen_pixels);
};

// The show state before a cursor's next frame, without its screen (kept by
// the cursor; a part whose frames build on the last keeps it in part_state).
struct Checkpoint {
    uint64_t frame = 0;
    int part = 0;
    bool started = false;
    uint32_t frame_ticks = 0;
    uint32_t music_position = 0;
    bool sync_waiting = false;
    uint8_t last_sync = 0;
    PartState part_state;
};

struct ShowController {
    sound::SongRender song;
    Cursor view;                          // what the viewer sees: frame view.next_frame - 1 is on screen
    Cursor ahead;                         // the checkpoint worker's run, parked in ahead_state
    Checkpoint ahead_state;
    bool ahead_parked = false;
    bool ahead_done = false;              // every checkpoint to the show's end is taken
    int looped_part = -1;                 // the part that starts again after its last frame, or -1
    uint64_t spacing = default_checkpoint_spacing;  // frames between checkpoints: memory against seek time
    int64_t part_start[part_count];       // first frame of each part, -1 until found
    int64_t show_frames = -1;             // frames of the whole show, -1 until found
    std::vector<Checkpoint> checkpoints;  // by frame
    std::size_t checkpoint_bytes = 0;     // what they hold
    bool song_on_thread = false;          // the song renders on a thread of its own: only wait for it
    sound::Module* module = nullptr;      // loaded, its render not begun
    int song_rate = 48000;
    int song_channels = 2;
    std::mutex lock;
    // Callers waiting for `lock` that the checkpoints' thread lets go first:
    // it waits between its slices while any is (the mutex itself is not fair).
    std::atomic<int> waiting_for_lock{0};
};

// Loads the module of the song, to be rendered at `sample_rate` with
// `channels`; false when it cannot be read. Its render begins with
// begin_song (open_show's, or the song's thread's: show/background.h).
bool open_song(ShowController& show, const char* module_path, int sample_rate, int channels = 2);
// Starts the song's render, nothing rendered yet; the second call does
// nothing. False when libopenmpt refuses the module: the song is then
// empty, and the show ends before its first frame.
bool begin_song(ShowController& show);
// The parts' inits in the plain show's order (the shared random
// generator's draws follow it): the four it loads before its prompt, then
// the three it loads while its music plays. A part's file that cannot be
// read ends with fatal_error. The view stands before frame 0.
void init_early_parts(ShowController& show);
void init_late_parts(ShowController& show);
// All of it; a module that cannot be read ends with fatal_error, as the plain show's does.
void open_show(ShowController& show, const char* module_path, int sample_rate);

// open_show a step at a time, for a caller that must not stand still for
// long (the web page gives the browser its turn between steps): the module's
// load, the start of its render, then each part's init in the order above.
// Every step fails as open_show does. open_show is all the steps in turn.
struct ShowOpening {
    std::string module_path;
    int sample_rate = 48000;
    int next = 0;  // the step run next; opening_step_count once all are done
};
constexpr int opening_step_count = 2 + part_count;
// Runs the next step; false once none is left (then it runs nothing).
bool open_show_step(ShowController& show, ShowOpening& opening);
// Whether the next step reads the module alone (the song's two steps); the
// parts' steps read the other data files.
bool opening_reads_module_only(const ShowOpening& opening);
// What step `step` does, for figures: "song", "render", then the part's name.
const char* opening_step_name(int step);
// Releases the parts.
void close_show(ShowController& show);

// Draws the view's next frame; false when the show is over (nothing drawn).
// In a looped part the frame after its last is its first again.
bool step_forward(ShowController& show);
// Loops the part on screen (on), or lets the show go on (off). A seek
// while looping loops the part it lands in.
void loop_part(ShowController& show, bool on);
// The frame on screen (-1 before the first).
int64_t shown_frame(const ShowController& show);
// Shows frame `frame` (held within the show once its length is known); the
// frame after the end shows the last frame.
void seek(ShowController& show, int64_t frame);
// How many frames seek(frame) would draw before it shows `frame`: from the
// checkpoint before it, or from the view where that is nearer.
int64_t frames_to_draw_for(const ShowController& show, int64_t frame);
// seek(shown_frame + delta).
void step(ShowController& show, int64_t delta);
// Shows the first frame of part `part` (0 to part_count - 1).
void seek_part(ShowController& show, int part);
// The part on screen, part_count once the show is over.
int shown_part(const ShowController& show);
// Shows frame 0 again.
void replay(ShowController& show);

// One slice of the checkpoint worker: draws up to `frames` frames of its
// own run past the last checkpoint, taking checkpoints, and leaves the view
// as it was. False once the whole show is checkpointed.
bool work_ahead(ShowController& show, int frames);

// Period `index` of the song's timeline (period f passes after frame f),
// rendering it (or waiting for the song's thread) first; null when the song
// ends before it.
const sound::SongPeriod* song_period(ShowController& show, uint64_t index);

// First sample frame of the sound heard while frame `frame` is shown.
uint64_t sound_sample_at(const ShowController& show, uint64_t frame);
// Copies `frames` sample frames of the song (interleaved stereo) from sample
// frame `first`, rendering (or waiting for) what is not there yet; fewer
// where the song ends first. Returns how many were copied.
std::size_t copy_sound(ShowController& show, uint64_t first, std::size_t frames, int16_t* out);

}  // namespace viewer
