// The picture sequence part: ten pictures sharing one palette, switched on
// every sync and faded through one 64-level table. Ends at song position 27.
#include "parts/pictures.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "parts/parts.h"
#include "resources/archive.h"
#include "resources/level_tables.h"
#include "resources/pcx.h"
#include "shell/globals.h"
#include "shell/sync.h"
#include "shell/timing.h"

namespace pictures {
namespace {

constexpr int last_level = level_count - 1;
constexpr int sync_fade_ticks = 32;  // a sync restarts the fade at the colours, black 32 ticks later

// Everything init allocates.
struct PicturesData {
    std::unique_ptr<uint8_t[]> pictures[picture_count];  // 64000 palette indices each
    std::unique_ptr<uint8_t[]> palette;                  // 768 bytes, 6-bit, of "untit~10.pcx"
    std::unique_ptr<uint16_t[]> level_table;             // 64 levels x 256 colours
};

PicturesData data;

void pictures_init() {
    for (auto& picture : data.pictures) picture.reset(new uint8_t[screen_pixels]);
    data.palette.reset(new uint8_t[768]);
    data.level_table.reset(new uint16_t[level_count * 256]);
    for (int i = 0; i < picture_count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "untit~%d.pcx", i + 1);
        // All ten share the palette of the last one.
        uint8_t* palette = i == picture_count - 1 ? data.palette.get() : nullptr;
        load_pcx(archive_file_name, data.pictures[i].get(), palette, screen_pixels, find_file_offset(name),
                 find_file_size(name));
    }
    make_fade_table(data.level_table.get(), data.palette.get(), level_count / 2, level_count / 2);
}

void pictures_release() {
    data = PicturesData{};
}

FrameState run_state;

void pictures_start(uint16_t* /*screen*/) {
    frame_ticks = 0;
    run_state = FrameState{};
}

void pictures_draw(uint16_t* screen) { draw_pictures_frame(run_state, screen); }

bool pictures_end_frame() { return music_position >= end_position; }

// Every frame draws the whole screen.
void pictures_save(const uint16_t* /*screen*/, PartState& state) { StateWriter{state}.put(run_state); }

bool pictures_restore(uint16_t* /*screen*/, const PartState& state) {
    StateReader in{state};
    in.get(run_state);
    return in.complete();
}

}  // namespace

uint8_t* picture(int index) { return data.pictures[index].get(); }

int32_t fade_level(const FrameState& state, uint32_t ticks) {
    return std::clamp<int64_t>(int64_t{state.fade_end} - ticks, 0, last_level);
}

void draw_pictures_frame(FrameState& state, uint16_t* screen) {
    const uint32_t ticks = frame_ticks;
    // Several events between two frames count as one.
    if (take_sync().arrived) {
        state.index += 1;
        state.fade_end = static_cast<int32_t>(ticks + sync_fade_ticks);
    }
    if (state.index > picture_count - 1) state.index = 0;

    const uint16_t* table = data.level_table.get() + fade_level(state, ticks) * 256;
    const uint8_t* indices = data.pictures[state.index].get();
    for (int i = 0; i < screen_pixels; ++i) screen[i] = table[indices[i]];
}

}  // namespace pictures

const DemoPart pictures_part = {"pictures",
                                pictures::pictures_init,
                                pictures::pictures_release,
                                pictures::pictures_start,
                                pictures::pictures_draw,
                                pictures::pictures_end_frame,
                                pictures::pictures_save,
                                pictures::pictures_restore};
