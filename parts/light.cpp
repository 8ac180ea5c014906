// The light part: texture and light layers through 128-level tables, the
// interference of two ring patterns, the flashed picture band. All tables are
// built at init; a frame is one or two mappings (or 512 row copies and one
// two-table pass), one lookup and one halving average per pixel.
#include "parts/light.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "effects/level_filters.h"
#include "effects/offset_table.h"
#include "engine/math.h"
#include "engine/portable_math.h"
#include "parts/parts.h"
#include "resources/archive.h"
#include "resources/level_tables.h"
#include "resources/pcx.h"
#include "shell/globals.h"
#include "shell/rgb565.h"
#include "shell/sync.h"
#include "shell/timing.h"

namespace light {
namespace {

// The far corners of the ring table lie about 188.7 units from its centre, so dividing by 190
// keeps 128 * d / 190 at 127 or less, which fits in seven bits.
constexpr double one_190th = 0.005263157894736842;
constexpr int last_level = level_count - 1;

constexpr int texture_bytes = 65536;  // 256x256
constexpr int doubled_texture_bytes = 2 * texture_bytes;
// The interference gather reads up to 127 + 255 bytes past its last row's
// start (256 x 511); the doubled textures carry that much more of themselves.
constexpr int gather_slack = 256;
constexpr int gathered_bytes = gather_row_count * gather_row_bytes;  // 131072
constexpr std::size_t gathered_alignment = 65536;
constexpr std::size_t gathered_block_bytes = 196608;  // room for the aligned texture
static_assert(gathered_block_bytes == gathered_bytes + gathered_alignment, "room for the gather at any alignment");
constexpr int flash_pixels = flash_width * flash_rows;
constexpr int palette_bytes = 768;

const char* const texture_names[texture_count] = {"wogtex1.pcx", "wogtex2.pcx", "wogtex3.pcx"};


// Everything init allocates.
struct LightData {
    std::unique_ptr<uint8_t[]> light_picture;   // "light.pcx", brightness levels
    std::unique_ptr<uint8_t[]> light_texture;   // "light256.pcx" twice in a row
    std::unique_ptr<uint16_t[]> flash_picture;  // "spice.pcx" in RGB565; 0 is transparent
    std::unique_ptr<uint8_t[]> light_buffer;    // the light layer
    std::unique_ptr<uint8_t[]> texels;          // the texture layer
    std::unique_ptr<uint16_t[]> mixed;          // this frame's colours before averaging
    std::unique_ptr<uint16_t[]> ring_table;     // 640 x 400
    std::unique_ptr<OffsetTable> depth_table;
    std::unique_ptr<OffsetTable> radius_table;
    std::unique_ptr<uint8_t[]> textures[texture_count];      // doubled, plus gather slack
    std::unique_ptr<uint8_t[]> palettes[texture_count];
    std::unique_ptr<uint16_t[]> level_tables[texture_count]; // 128 levels each
    std::unique_ptr<uint8_t[]> gathered_block;
    // Points into gathered_block and owns nothing, so it is only valid as long as that block is.
    uint8_t* gathered = nullptr;  // 131072 bytes at a multiple of 65536 inside the block
    // Scratch for the interference mode, recomputed from the tick in each frame that uses it, so
    // it is not part of the saved state.
    int32_t gather_offsets[gather_row_count];
};

LightData data;
// Kept apart from the loaded data: start_light_run resets it without touching the tables, and
// light_save stores it whole.
LightRunState run_state;

template <typename T>
std::unique_ptr<T[]> allocate(std::size_t count) {
    // Plain new leaves the elements uninitialised, unlike make_unique, so each buffer has to be
    // filled before it is first read. For the light buffer, start_light_run does that.
    return std::unique_ptr<T[]>(new T[count]);
}

void load_entry(const char* name, uint8_t* pixels, uint8_t* palette, uint32_t pixel_count) {
    load_pcx(archive_file_name, pixels, palette, pixel_count, find_file_offset(name), find_file_size(name));
}

// A 256x256 texture kept twice in a row so any offset reads it as endless,
// and continued for the slack the gather may read past it.
void repeat_texture(uint8_t* texture, int total_bytes) {
    // Has to run upwards one byte at a time, because the slack copies bytes this same loop wrote:
    // byte 131072 comes from 65536, which came from byte 0.
    for (int i = texture_bytes; i < total_bytes; ++i) texture[i] = texture[i - texture_bytes];
}

// Listed values pick modes or the texture and arm the scroll; others do nothing.
bool select_by_value(LightRunState& state, uint8_t value) {
    switch (value) {
        // Changes no mode but still counts as listed, so it arms the scroll.
        case 0x02: break;
        case 0xA0: case 0xA1: case 0xA2: state.texture_index = value - 0xA0; break;
        case 0xB0: case 0xB1: case 0xB2: case 0xB3: state.light_mode = value - 0xB0; break;
        case 0xF0: case 0xF1: case 0xF2: state.texture_mode = value - 0xF0; break;
        // Set apart from the range above because 0xF3 is not a listed value and falls through to
        // the default.
        case 0xF4: state.texture_mode = interference_texture; break;
        default: return false;
    }
    return true;
}

// The two slides of the polar mappings at tick t.
uint32_t slow_slide(double t) { return static_cast<uint32_t>(static_cast<int64_t>(0.2 * t + 768.0 * t) % 65536); }
// With 256 texels to a row, 1024 t moves four rows per tick and 0.5 t one column every two ticks.
// At t = 100 the sum is 102450, which wraps to 36914. The 64-bit step keeps large ticks from
// overflowing before the remainder is taken.
uint32_t fast_slide(double t) { return static_cast<uint32_t>(static_cast<int64_t>(0.5 * t + 1024.0 * t) % 65536); }

// Shears the texture into data.gathered row by row, then looks it up through the sum of two ring
// windows whose centres wander separately. The gather has to come first, as the mapping reads only
// its result.
void draw_interference(const uint8_t* texture, uint32_t ticks) {
    make_interference_offsets(data.gather_offsets, ticks);
    gather_rows(texture, data.gathered, data.gather_offsets);
    const double t = ticks;
    // Both x centres stay in 1..319 and both y centres in 1..199. A window therefore starts at
    // column 1..319 and row 1..199 and ends at column 638 and row 398 at most, inside the 640 x
    // 400 table.
    const int ax = static_cast<int>(159.0 * portable::sin(radians(0.815 * t)) + 160.0);
    const int ay = static_cast<int>(99.0 * portable::cos(radians(0.733 * t)) + 100.0);
    const int bx = static_cast<int>(159.0 * portable::cos(radians(0.924 * t)) + 160.0);
    const int by = static_cast<int>(99.0 * portable::sin(radians(0.842 * t)) + 100.0);
    // Each window puts the ring table's centre (row 200, column 320) at its screen point.
    const uint16_t* ring = data.ring_table.get();
    map_two_tables(data.texels.get(), data.gathered,
                   ring + (ring_rows / 2 - ay) * ring_columns + (ring_columns / 2 - ax),
                   ring + (ring_rows / 2 - by) * ring_columns + (ring_columns / 2 - bx));
}

void draw_texture_layer(uint32_t ticks) {
    const uint8_t* texture = data.textures[run_state.texture_index].get();
    switch (run_state.texture_mode) {
        case radius_texture:
            map_offset_table(*data.radius_table, texture, data.texels.get(), slow_slide(ticks));
            break;
        case depth_texture:
            map_offset_table(*data.depth_table, texture, data.texels.get(), slow_slide(ticks));
            break;
        default:
            draw_interference(texture, ticks);
            break;
    }
}

void draw_light_layer(uint32_t ticks) {
    switch (run_state.light_mode) {
        case still_light:
            // The picture is copied on the first frame only. If this mode is chosen later, the
            // buffer keeps what the last moving light left, as in the default case.
            if (run_state.first_frame)
                std::memcpy(data.light_buffer.get(), data.light_picture.get(), screen_pixels);
            break;
        // Subtracting the slide from 65535 makes the light run against a texture mapped through
        // the same table, and the result stays in 0..65535.
        case depth_light:
            map_offset_table(*data.depth_table, data.light_texture.get(), data.light_buffer.get(),
                             65535 - slow_slide(ticks));
            break;
        case radius_light:
            map_offset_table(*data.radius_table, data.light_texture.get(), data.light_buffer.get(),
                             65535 - fast_slide(ticks));
            break;
        default:  // held: the buffer keeps what the last mode left
            break;
    }
}

void average_into(uint16_t* screen, const uint16_t* mixed) { average_rgb565_into(screen, mixed, screen_pixels); }

// Copies a screen-high band of the tall picture, starting at flash_row, so a larger row shows the
// picture further up. The caller must keep flash_row + 199 below flash_rows. Colour 0 leaves the
// screen pixel as it was.
void draw_flash(uint16_t* screen, int flash_row) {
    for (int r = 0; r < screen_height; ++r) {
        const uint16_t* band = data.flash_picture.get() + (flash_row + r) * flash_width;
        uint16_t* out = screen + r * screen_width + flash_left;
        for (int c = 0; c < flash_width; ++c)
            if (band[c] != 0) out[c] = band[c];
    }
}

void light_init() {
    data.light_picture = allocate<uint8_t>(screen_pixels);
    data.light_texture = allocate<uint8_t>(doubled_texture_bytes);
    load_entry("light.pcx", data.light_picture.get(), nullptr, screen_pixels);
    load_entry("light256.pcx", data.light_texture.get(), nullptr, texture_bytes);
    repeat_texture(data.light_texture.get(), doubled_texture_bytes);

    {
        auto indexed = allocate<uint8_t>(flash_pixels);
        auto palette = allocate<uint8_t>(palette_bytes);
        load_entry("spice.pcx", indexed.get(), palette.get(), flash_pixels);
        data.flash_picture = allocate<uint16_t>(flash_pixels);
        indexed_to_rgb565(indexed.get(), data.flash_picture.get(), palette.get(), flash_pixels);
    }

    data.light_buffer = allocate<uint8_t>(screen_pixels);
    data.texels = allocate<uint8_t>(screen_pixels);
    data.mixed = allocate<uint16_t>(screen_pixels);
    data.depth_table = std::make_unique<OffsetTable>();
    data.radius_table = std::make_unique<OffsetTable>();
    data.ring_table = allocate<uint16_t>(ring_columns * ring_rows);
    build_polar_depth_table(*data.depth_table);
    build_polar_radius_table(*data.radius_table);
    build_ring_table(data.ring_table.get());

    // The palettes are kept because the level tables are built from them further down.
    for (int n = 0; n < texture_count; ++n) {
        data.textures[n] = allocate<uint8_t>(doubled_texture_bytes + gather_slack);
        data.palettes[n] = allocate<uint8_t>(palette_bytes);
        load_entry(texture_names[n], data.textures[n].get(), data.palettes[n].get(), texture_bytes);
        repeat_texture(data.textures[n].get(), doubled_texture_bytes + gather_slack);
    }
    data.gathered_block = allocate<uint8_t>(gathered_block_bytes);
    const auto block_start = reinterpret_cast<std::uintptr_t>(data.gathered_block.get());
    // The outer remainder gives 0 instead of 65536 for a block that is already aligned. A block 16
    // bytes past a boundary gets a lead of 65520, and 65520 + 131072 = 196592 still fits in the
    // 196608 bytes.
    const std::size_t lead = (gathered_alignment - block_start % gathered_alignment) % gathered_alignment;
    data.gathered = data.gathered_block.get() + lead;

    for (int n = 0; n < texture_count; ++n) {
        data.level_tables[n] = allocate<uint16_t>(level_count * 256);
        make_bright_levels(data.level_tables[n].get(), data.palettes[n].get(), lit_levels);
        // Rows from lit_levels up are solid white, so a light value pushed there by the boost
        // shows white whatever the texel.
        std::fill(data.level_tables[n].get() + lit_levels * 256, data.level_tables[n].get() + level_count * 256,
                  uint16_t{0xFFFF});
    }
}

void light_start(uint16_t* /*screen*/) {
    frame_ticks = 0;
    start_light_run();  // the screen is not cleared: the first frames average with the fog's last
}

void light_draw(uint16_t* screen) { draw_light_frame(screen, frame_ticks); }

// True at low song positions, the reverse of the fog's test: the part runs on while the position
// is above the limit and ends once it has come back round.
bool light_end_frame() { return music_position <= last_wrapped_position; }

// Every frame is averaged with the last, and the held light mode keeps the
// light buffer; the texture layer and the mix are made anew.
void light_save(const uint16_t* screen, PartState& state) {
    StateWriter out{state};
    out.put(run_state);
    out.put_bytes(data.light_buffer.get(), screen_pixels);
    out.put_bytes(screen, screen_pixels * sizeof *screen);
}

// Reads in the order light_save wrote. The light buffer must already be allocated, so init has to
// come first.
bool light_restore(uint16_t* screen, const PartState& state) {
    StateReader in{state};
    in.get(run_state);
    in.get_bytes(data.light_buffer.get(), screen_pixels);
    in.get_bytes(screen, screen_pixels * sizeof *screen);
    return in.complete();
}

// Frees every buffer and sets the gathered pointer back to null along with its block. The run
// state is left for the next start to reset.
void light_release() { data = LightData{}; }

}  // namespace

// Each entry packs a texture row in the high byte and a column in the low byte, both at most 127.
// Table steps are half a pixel. At row 200, column 380 the distance is 30, giving low = 20 and
// high = 95, stored as 24340.
void build_ring_table(uint16_t* table) {
    for (int r = 0; r < ring_rows; ++r) {
        for (int c = 0; c < ring_columns; ++c) {
            const double dx = 0.5 * c - 160.0;
            const double dy = 0.5 * r - 100.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            const int low = static_cast<int>(128.0 * d * one_190th);
            const int high = static_cast<int>(64.0 + 63.0 * portable::sin(radians(d)));
            table[r * ring_columns + c] = static_cast<uint16_t>(high << 8 | low);
        }
    }
}

void map_two_tables(uint8_t* texels, const uint8_t* texture, const uint16_t* window_a,
                    const uint16_t* window_b) {
    for (int k = 0; k < screen_height; ++k) {
        const uint16_t* a = window_a + k * ring_columns;
        const uint16_t* b = window_b + k * ring_columns;
        uint8_t* out = texels + k * screen_width;
        for (int m = 0; m < screen_width; m += 2) {
            const uint32_t pair_a = uint32_t{a[m]} | uint32_t{a[m + 1]} << 16;
            const uint32_t pair_b = uint32_t{b[m]} | uint32_t{b[m + 1]} << 16;
            // Adds two pixels at once. Entries are at most 0x7F7F, so a sum is at most 0xFEFE and
            // nothing carries into the neighbouring pixel, nor from column to row. Where both
            // windows show their centres, 0x4000 + 0x4000 picks row 128, column 0.
            const uint32_t sum = pair_a + pair_b;
            out[m] = texture[sum & 0xFFFF];
            out[m + 1] = texture[sum >> 16];
        }
    }
}

void mix_light_layers(uint16_t* mixed, const uint8_t* light, const uint8_t* texels,
                      const uint16_t* level_table, int boost) {
    // The level row each light value picks, worked out once per call.
    const uint16_t* level_rows[256];
    // Covers every possible byte, so the pixel loop needs no clamp. With a boost of 10, light
    // value 120 would be level 130 and is held at 127. The boost must not be negative, or low
    // values would index before the table.
    for (int value = 0; value < 256; ++value)
        level_rows[value] = level_table + std::min(value + boost, last_level) * 256;
    for (int i = 0; i < screen_pixels; ++i) mixed[i] = level_rows[light[i]][texels[i]];
}

void handle_light_event(LightRunState& state, uint8_t value) {
    // Arming comes before the scroll test, so the event that arms also moves the band. From then
    // on unlisted values move it too, until another step would reach the limit; before that they
    // only flash it at its current row.
    if (select_by_value(state, value)) state.scroll_armed = true;
    if (state.scroll_armed && state.flash_row + flash_row_step < flash_row_limit)
        state.flash_row += flash_row_step;
    state.flash_pending = true;
}

void make_interference_offsets(int32_t offsets[512], uint32_t ticks) {
    const double t = ticks;
    // Whole-number division, so this grows in steps: 0 up to tick 373, then 1 from tick 374.
    const float big_t = static_cast<float>((15u * ticks) / 5600u);
    const float spread = static_cast<float>((big_t + big_t * portable::cos(radians(0.3 * t)) + 0.5) *
                                            (1.4 * portable::sin(radians(t)) + 1.5) * portable::cos(radians(0.4 * t)));
    for (int k = 0; k < gather_row_count; ++k) {
        // The 512 rows span almost two full turns, so the envelope sin(e) is zero at rows 0, 128,
        // 256 and 384 and the shift there vanishes, while around row 64 it reaches its full 63.
        const int e = (360 * k) >> 8;  // whole degrees
        const double shift = 63.0 * portable::sin(radians(k * static_cast<double>(spread) + 2.7653 * t)) *
                             portable::sin(radians(e));
        // Adding 64 to a shift within 63 either way keeps the start 1 to 127 bytes into row k, so
        // it is never negative and stays within the slack at the last row.
        offsets[k] = static_cast<int32_t>(256.0 * k + shift + 64.0);
    }
}

void start_light_run() {
    run_state = LightRunState{};
    // Needs the buffer from light_init. Clearing it gives the held mode a defined layer even if no
    // other mode has drawn yet.
    std::memset(data.light_buffer.get(), 0, screen_pixels);
}

const LightRunState& light_run_state() { return run_state; }

void draw_light_frame(uint16_t* screen, uint32_t ticks) {
    // Handled before anything is drawn, so a new texture or mode shows in this same frame. At most
    // one event is taken per frame.
    if (const Sync sync = take_sync(); sync.arrived) handle_light_event(run_state, sync.value);
    // Fades by two levels a frame and stops only on exactly 0, so the boost has to start even; an
    // odd value would step from 1 to -1.
    if (run_state.boost != 0) run_state.boost -= 2;
    draw_texture_layer(ticks);
    draw_light_layer(ticks);
    run_state.first_frame = false;
    // Uses the same texture index as the texture layer, since the texels are indices into that
    // texture's own palette.
    mix_light_layers(data.mixed.get(), data.light_buffer.get(), data.texels.get(),
                     data.level_tables[run_state.texture_index].get(), run_state.boost);
    average_into(screen, data.mixed.get());
    // Drawn after the averaging, so the flash appears at full strength for one frame. Later frames
    // average it away, leaving about half, then a quarter.
    if (run_state.flash_pending) {
        draw_flash(screen, run_state.flash_row);
        run_state.flash_pending = false;
    }
}

}  // namespace light

const DemoPart light_part = {"light",
                             light::light_init,
                             light::light_release,
                             light::light_start,
                             light::light_draw,
                             light::light_end_frame,
                             light::light_save,
                             light::light_restore};
