// The seekable show: cursors, the song's timeline as their clock, checkpoints.
#include "show/controller.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

#include "platform/sound/sound_library.h"
#include "shell/fatal.h"
#include "shell/globals.h"
#include "shell/sync.h"

namespace viewer {

const DemoPart* const show_parts[part_count] = {&opening_part,  &scene3d_part, &flares_part, &pictures_part,
                                                &shades_part,   &fog_part,     &light_part};

int find_part(const char* name) {
    for (int i = 0; i < part_count; ++i)
        if (std::strcmp(show_parts[i]->name, name) == 0) return i;
    return -1;
}

namespace {

// Periods rendered per call when the song is rendered in line.
constexpr std::size_t song_slice_periods = 70;

}  // namespace

// Period `index` of the song, rendering (or waiting for the song's thread)
// until it is there; null when the song ends first.
const sound::SongPeriod* song_period(ShowController& show, uint64_t index) {
    while (show.song.periods_ready() <= index) {
        if (show.song.complete()) return nullptr;
        if (show.song_on_thread)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else
            show.song.render_periods(song_slice_periods);
    }
    return &show.song.period(static_cast<std::size_t>(index));
}

namespace {

// The frame wait of the plain show, from the timeline: the tick, the syncs
// (the last one is all a part sees), the position heard.
bool pass_period(ShowController& show, Cursor& cursor) {
    const sound::SongPeriod* period = song_period(show, cursor.next_frame);
    if (period == nullptr) return false;
    frame_ticks.fetch_add(1);
    if (period->sync_count > 0) {
        deliver_sync(period->last_sync);
        cursor.last_sync = period->last_sync;
    }
    music_position = period->position;
    return true;
}

std::size_t checkpoint_size(const Checkpoint& checkpoint) {
    return sizeof checkpoint + checkpoint.part_state.capacity();
}

Checkpoint save_state(const Cursor& cursor) {
    Checkpoint state;
    state.frame = cursor.next_frame;
    state.part = cursor.part;
    state.started = cursor.started;
    state.frame_ticks = frame_ticks.load();
    state.music_position = music_position.load();
    state.sync_waiting = sync_waiting();
    state.last_sync = cursor.last_sync;
    if (cursor.started && cursor.part < part_count)
        show_parts[cursor.part]->save(cursor.screen.data(), state.part_state);
    return state;
}

void restore_state(const Checkpoint& state, Cursor& cursor) {
    cursor.next_frame = state.frame;
    cursor.part = state.part;
    cursor.started = state.started;
    cursor.last_sync = state.last_sync;
    frame_ticks = state.frame_ticks;
    music_position = state.music_position;
    drop_sync();
    if (state.sync_waiting) deliver_sync(state.last_sync);
    if (state.started && state.part < part_count &&
        !show_parts[state.part]->restore(cursor.screen.data(), state.part_state))
        fatal_error("VIEWER", "A checkpoint does not fit its part", show_parts[state.part]->name);
}

// The checkpoint at or before `frame`; null before the first.
const Checkpoint* checkpoint_before(const ShowController& show, uint64_t frame) {
    auto after = std::upper_bound(show.checkpoints.begin(), show.checkpoints.end(), frame,
                                  [](uint64_t f, const Checkpoint& c) { return f < c.frame; });
    return after == show.checkpoints.begin() ? nullptr : &*(after - 1);
}

void take_checkpoint(ShowController& show, const Cursor& cursor) {
    auto at = std::lower_bound(show.checkpoints.begin(), show.checkpoints.end(), cursor.next_frame,
                               [](const Checkpoint& c, uint64_t f) { return c.frame < f; });
    if (at != show.checkpoints.end() && at->frame == cursor.next_frame) return;
    Checkpoint state = save_state(cursor);
    state.part_state.shrink_to_fit();
    show.checkpoint_bytes += checkpoint_size(state);
    show.checkpoints.insert(at, std::move(state));
}

// Draws the cursor's next frame and passes its period: the pieces of the
// plain sequence's loop. A part starts on its first frame, so the screen
// keeps the last frame of the part before until then. False when the show
// is over.
bool draw_frame(ShowController& show, Cursor& cursor) {
    if (cursor.part >= part_count) return false;
    const DemoPart& part = *show_parts[cursor.part];
    if (!cursor.started) {
        part.start(cursor.screen.data());
        cursor.started = true;
        if (show.part_start[cursor.part] < 0) show.part_start[cursor.part] = static_cast<int64_t>(cursor.next_frame);
    }
    if (show.part_start[cursor.part] == static_cast<int64_t>(cursor.next_frame) ||
        cursor.next_frame % show.spacing == 0)
        take_checkpoint(show, cursor);
    part.draw_frame(cursor.screen.data());
    if (!pass_period(show, cursor)) {
        // The song ran out before the part's end: the show ends here.
        cursor.part = part_count;
        show.show_frames = static_cast<int64_t>(cursor.next_frame);
        return false;
    }
    cursor.next_frame += 1;
    if (part.end_frame()) {
        cursor.part += 1;
        cursor.started = false;
        if (cursor.part == part_count) show.show_frames = static_cast<int64_t>(cursor.next_frame);
    }
    return true;
}

// Puts the view before frame `frame`: from the nearest checkpoint, or on
// from where it stands when that is no farther.
void place_view(ShowController& show, uint64_t frame) {
    Cursor& view = show.view;
    const Checkpoint* from = checkpoint_before(show, frame);
    const bool on_from_here = view.next_frame <= frame && (from == nullptr || view.next_frame >= from->frame);
    if (!on_from_here) {
        if (from == nullptr) fatal_error("VIEWER", "No checkpoint before the frame", nullptr);
        restore_state(*from, view);
    }
    while (view.next_frame < frame && draw_frame(show, view)) {
    }
}

}  // namespace

bool open_song(ShowController& show, const char* module_path, int sample_rate, int channels) {
    show.module = sound::load_module(module_path);
    show.song_rate = sample_rate;
    show.song_channels = channels;
    return show.module != nullptr;
}

bool begin_song(ShowController& show) {
    if (show.module == nullptr) return true;
    const bool began = show.song.begin(*show.module, show.song_rate, show.song_channels);
    sound::free_module(show.module);
    show.module = nullptr;
    return began;
}

namespace {

// The parts' inits in the plain show's order: the four it loads before its
// prompt, then the three it loads while its music plays.
const DemoPart* const early_parts[] = {&opening_part, &scene3d_part, &pictures_part, &flares_part};
const DemoPart* const late_parts[] = {&light_part, &fog_part, &shades_part};
static_assert(std::size(early_parts) + std::size(late_parts) == part_count, "every part is loaded once");

// The view before frame 0, nothing found or checkpointed yet.
void reset_runs(ShowController& show) {
    std::fill(std::begin(show.part_start), std::end(show.part_start), -1);
    show.view = Cursor{};
    show.ahead = Cursor{};
    show.ahead_parked = false;
    show.ahead_done = false;
    show.show_frames = -1;
    show.checkpoints.clear();
    show.checkpoint_bytes = 0;
    drop_sync();
}

constexpr int song_steps = 2;

}  // namespace

void open_show(ShowController& show, const char* module_path, int sample_rate) {
    ShowOpening opening{module_path, sample_rate};
    while (open_show_step(show, opening)) {
    }
}

bool open_show_step(ShowController& show, ShowOpening& opening) {
    const int step = opening.next;
    if (step >= opening_step_count) return false;
    if (step < song_steps) {
        const bool done = step == 0 ? open_song(show, opening.module_path.c_str(), opening.sample_rate) : begin_song(show);
        if (!done) {
            const std::size_t slash = opening.module_path.rfind('/');
            const std::string file_name =
                slash == std::string::npos ? opening.module_path : opening.module_path.substr(slash + 1);
            fatal_error("MIDAS", "Could not load file", file_name.c_str());
        }
    } else {
        const int part = step - song_steps;
        const int early = static_cast<int>(std::size(early_parts));
        if (part < early) {
            early_parts[part]->init();
            if (part == early - 1) reset_runs(show);
        } else {
            late_parts[part - early]->init();
        }
    }
    opening.next = step + 1;
    return opening.next < opening_step_count;
}

bool opening_reads_module_only(const ShowOpening& opening) { return opening.next < song_steps; }

const char* opening_step_name(int step) {
    if (step == 0) return "song";
    if (step == 1) return "render";
    const int part = step - song_steps;
    const int early = static_cast<int>(std::size(early_parts));
    if (part >= 0 && part < early) return early_parts[part]->name;
    if (part >= early && part < part_count) return late_parts[part - early]->name;
    return "";
}

void init_early_parts(ShowController& show) {
    for (const DemoPart* part : early_parts) part->init();
    reset_runs(show);
}

void init_late_parts(ShowController& /*show*/) {
    for (const DemoPart* part : late_parts) part->init();
}

void close_show(ShowController& show) {
    for (const DemoPart* part : show_parts) part->release();
    show.checkpoints.clear();
    show.checkpoint_bytes = 0;
}

bool step_forward(ShowController& show) {
    const Cursor& view = show.view;
    const int looped = show.looped_part;
    if (looped >= 0 && view.part != looped && show.part_start[looped] >= 0) {
        seek(show, show.part_start[looped]);
        return true;
    }
    return draw_frame(show, show.view);
}

void loop_part(ShowController& show, bool on) { show.looped_part = on ? shown_part(show) : -1; }

int64_t shown_frame(const ShowController& show) { return static_cast<int64_t>(show.view.next_frame) - 1; }

void seek(ShowController& show, int64_t frame) {
    if (show.show_frames >= 0) frame = std::min(frame, show.show_frames - 1);
    frame = std::max<int64_t>(frame, 0);
    place_view(show, static_cast<uint64_t>(frame));
    draw_frame(show, show.view);
    // A loop follows the view to the part it now shows.
    if (show.looped_part >= 0) show.looped_part = shown_part(show);
}

int64_t frames_to_draw_for(const ShowController& show, int64_t frame) {
    frame = std::max<int64_t>(frame, 0);
    const Checkpoint* from = checkpoint_before(show, static_cast<uint64_t>(frame));
    int64_t base = from != nullptr ? static_cast<int64_t>(from->frame) : -1;
    const int64_t view_next = static_cast<int64_t>(show.view.next_frame);
    if (view_next <= frame && view_next >= base) base = view_next;
    return base < 0 ? frame + 1 : frame - base;
}

void step(ShowController& show, int64_t delta) {
    if (delta == 1) {
        step_forward(show);
        return;
    }
    seek(show, shown_frame(show) + delta);
}

void seek_part(ShowController& show, int part) {
    part = std::clamp(part, 0, part_count - 1);
    // Not yet found: on from the last checkpoint until it starts.
    if (show.part_start[part] < 0) {
        if (!show.checkpoints.empty()) place_view(show, show.checkpoints.back().frame);
        Cursor& view = show.view;
        while (view.part < part && draw_frame(show, view)) {
        }
        if (view.part != part) return;  // the show ended first
        seek(show, static_cast<int64_t>(view.next_frame));
        return;
    }
    seek(show, show.part_start[part]);
}

int shown_part(const ShowController& show) {
    if (show.view.part < part_count && show.view.started) return show.view.part;
    // Between two parts: the one whose last frame is on screen.
    for (int part = part_count - 1; part >= 0; --part)
        if (show.part_start[part] >= 0 && show.part_start[part] <= shown_frame(show)) return part;
    return 0;
}

void replay(ShowController& show) { seek(show, 0); }

bool work_ahead(ShowController& show, int frames) {
    if (show.ahead_done) return false;
    // The view parks; its screen stays in its own cursor.
    const Checkpoint view_state = save_state(show.view);
    // On from its own run, or from the last checkpoint when the view has
    // taken checkpoints past it.
    if (show.ahead_parked && (show.checkpoints.empty() || show.checkpoints.back().frame <= show.ahead_state.frame)) {
        restore_state(show.ahead_state, show.ahead);
    } else if (!show.checkpoints.empty()) {
        restore_state(show.checkpoints.back(), show.ahead);
    } else {
        show.ahead = Cursor{};
        drop_sync();
    }
    for (int i = 0; i < frames; ++i) {
        if (!draw_frame(show, show.ahead)) {
            show.ahead_done = true;
            break;
        }
    }
    show.ahead_state = save_state(show.ahead);
    show.ahead_parked = true;
    restore_state(view_state, show.view);
    return !show.ahead_done;
}

uint64_t sound_sample_at(const ShowController& show, uint64_t frame) {
    return show.song.period_start(static_cast<std::size_t>(frame));
}

std::size_t copy_sound(ShowController& show, uint64_t first, std::size_t frames, int16_t* out) {
    // The period holding the last sample asked for: the period grid is in
    // whole samples, so a period is found from its start by one division.
    const uint64_t last = first + frames;
    uint64_t period = last * frames_per_second / static_cast<uint64_t>(show.song.sample_rate());
    while (show.song.period_start(static_cast<std::size_t>(period)) < last) ++period;
    song_period(show, period);
    return show.song.copy_samples(first, frames, out);
}

}  // namespace viewer
