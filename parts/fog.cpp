// The fog part: colour waves, then a particle fog, painted through a coarse
// grid of colour points interpolated over 8x8 blocks and mixed with a dimmed
// background and the previous frame. Ends at song position 36.
#include "parts/fog.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/math.h"
#include "engine/portable_math.h"
#include "parts/parts.h"
#include "resources/archive.h"
#include "resources/pcx.h"
#include "shell/globals.h"
#include "shell/random.h"
#include "shell/rgb565.h"
#include "shell/sync.h"
#include "shell/timing.h"

namespace fog {
namespace {

constexpr float inverse_random_max = 1.0f / 32767.0f;  // single precision, as the cloud was drawn

constexpr int blocks_across = grid_columns - 1;  // 40
constexpr int blocks_down = grid_rows - 1;       // 25


// Everything init allocates; the grid is a fixed table of its own.
struct FogData {
    std::unique_ptr<ParticlePosition[]> positions;
    std::unique_ptr<ParticleColour[]> colours;
    std::unique_ptr<uint16_t[]> frame;       // render_grid's output
    std::unique_ptr<uint16_t[]> background;  // "fogback.pcx", every pixel pre-halved
    bool particle_phase = false;             // set on the first frame at position 34 or later
};

FogData data;
ColourGrid grid;

int32_t random_coordinate() {
    const double r = static_cast<double>(zandrik::random());
    return static_cast<int32_t>(r * 64.0 * inverse_random_max - 32.0);
}

// ((r * range) div 3) / 32767 in 16.16: red and blue reach 31/3, green 21.
int32_t random_channel(int32_t range) {
    const int32_t r = static_cast<int32_t>(zandrik::random());
    const double scaled = static_cast<double>((r * range) / 3);
    return static_cast<int32_t>(scaled * inverse_random_max * 65536.0);
}

// Adds `amount` to a channel unless the sum would reach the cap.
void add_capped(int32_t& channel, int32_t amount, int32_t cap) {
    if (channel + amount < cap) channel += amount;
}

// One channel of one block while it is interpolated, 16.16 in 32 bits. Only
// bits 16..23 of the running value are shown: an 8-bit integer part fed by
// the carries out of the fraction, so adding in 32 bits and taking that byte
// is exactly the add-with-carry of the block filler.
struct BlockChannel {
    uint32_t left;        // value at the row's left corner
    uint32_t step;        // per-pixel step along the row
    uint32_t left_step;   // change of `left` per row
    uint32_t step_change; // change of `step` per row

    BlockChannel(int32_t tl, int32_t tr, int32_t bl, int32_t br) {
        const int32_t row_step = (tr - tl) >> 3;
        left = static_cast<uint32_t>(tl);
        step = static_cast<uint32_t>(row_step);
        left_step = static_cast<uint32_t>((bl - tl) >> 3);
        step_change = static_cast<uint32_t>((((br - bl) >> 3) - row_step) >> 3);
    }
};

// Particle coordinates as floats, one array per axis, so the projection
// below reads whole vectors; the conversion from the whole numbers is exact.
struct CloudCoordinates {
    float x[particle_count], y[particle_count], z[particle_count];
};

int convert_coordinates(const ParticlePosition* positions, int count, CloudCoordinates& out) {
    const int n = std::min(count, particle_count);
    for (int i = 0; i < n; ++i) {
        out.x[i] = static_cast<float>(positions[i].x);
        out.y[i] = static_cast<float>(positions[i].y);
        out.z[i] = static_cast<float>(positions[i].z);
    }
    return n;
}

constexpr int projection_batch = 256;

// Index into the grid's points (row * grid_columns + column) of each of
// `count` (at most projection_batch) particles seen through `transform`, or
// -1 when it lands off the grid. Two loops with no branch, which the
// compiler vectorises: the quotient is taken for every particle in the
// first (a zero depth gives infinity, replaced by 0 in the second; in one
// loop the compiler would make the division conditional and vectorise
// nothing), and an off-grid projection is replaced by 0 before converting,
// so a huge one never overflows.
void project_particles(const float* xs, const float* ys, const float* zs, int count,
                       const ParticleTransform& transform, int32_t* points) {
    const auto& m = transform.rotation;
    const float* move = transform.translation;
    float xv[projection_batch], yv[projection_batch], zv[projection_batch], quotient[projection_batch];
    for (int i = 0; i < count; ++i) {
        const float x = xs[i], y = ys[i], z = zs[i];
        xv[i] = m[0][0] * x + m[0][1] * y + m[0][2] * z + move[0];
        yv[i] = m[1][0] * x + m[1][1] * y + m[1][2] * z + move[1];
        zv[i] = m[2][0] * x + m[2][1] * y + m[2][2] * z + move[2];
        quotient[i] = 20.5f / std::fabs(zv[i]);
    }
    for (int i = 0; i < count; ++i) {
        const float q = zv[i] == 0.0f ? 0.0f : quotient[i];
        // Truncation toward zero keeps (-1, 0) on point 0.
        const float column = xv[i] * q + 20.5f;
        const float row = yv[i] * q + 13.0f;
        const bool inside = (column > -1.0f) & (column < static_cast<float>(grid_columns)) &
                            (row > -1.0f) & (row < static_cast<float>(grid_rows));
        const int32_t point = static_cast<int32_t>(inside ? row : 0.0f) * grid_columns +
                              static_cast<int32_t>(inside ? column : 0.0f);
        points[i] = inside ? point : -1;
    }
}

// splat_particles on coordinates already converted: the grid points in
// batches, then the capped additions in particle order, as one particle at
// a time would make them.
void splat_coordinates(ColourGrid& g, const CloudCoordinates& cloud, const ParticleColour* colours,
                       int count, const ParticleTransform& transform, const ParticleTint& tint) {
    int32_t points[projection_batch];
    GridPoint* grid_points = &g.points[0][0];
    for (int first = 0; first < count; first += projection_batch) {
        const int n = std::min(projection_batch, count - first);
        project_particles(cloud.x + first, cloud.y + first, cloud.z + first, n, transform, points);
        for (int i = 0; i < n; ++i) {
            if (points[i] < 0) continue;
            const ParticleColour& colour = colours[first + i];
            GridPoint& point = grid_points[points[i]];
            add_capped(point.red, (colour.red * tint.red) >> 6, red_blue_cap);
            add_capped(point.green, (colour.green * tint.green) >> 6, green_cap);
            add_capped(point.blue, (colour.blue * tint.blue) >> 6, red_blue_cap);
        }
    }
}

uint32_t integer_part(uint32_t value) { return (value >> 16) & 0xFF; }

// Pixel x of a block row holds left + (x + 1) * step, the running sum of
// the filler; as left and step change by fixed amounts from row to row,
// pixel x changes by left_step + (x + 1) * step_change. All modulo 2^32, as
// the sums wrap, so one addition per pixel and row gives the same values as
// stepping them along the row.
struct ChannelRow {
    uint32_t value[screen_width];
    uint32_t change[screen_width];

    void start_block(int k, const BlockChannel& channel) {
        uint32_t v = channel.left, c = channel.left_step;
        for (int x = block_size * k; x < block_size * (k + 1); ++x) {
            v += channel.step;
            c += channel.step_change;
            value[x] = v;
            change[x] = c;
        }
    }
};

// One row of blocks, j, a whole screen row at a time: a long loop the
// compiler vectorises.
void render_block_row(const ColourGrid& g, int j, uint16_t* frame) {
    ChannelRow red, green, blue;
    for (int k = 0; k < blocks_across; ++k) {
        const GridPoint& tl = g.points[j][k];
        const GridPoint& tr = g.points[j][k + 1];
        const GridPoint& bl = g.points[j + 1][k];
        const GridPoint& br = g.points[j + 1][k + 1];
        red.start_block(k, BlockChannel(tl.red, tr.red, bl.red, br.red));
        green.start_block(k, BlockChannel(tl.green, tr.green, bl.green, br.green));
        blue.start_block(k, BlockChannel(tl.blue, tr.blue, bl.blue, br.blue));
    }
    uint16_t* row = frame + block_size * j * screen_width;
    for (int y = 0; y < block_size; ++y, row += screen_width) {
        for (int x = 0; x < screen_width; ++x) {
            row[x] = static_cast<uint16_t>(integer_part(red.value[x]) << 11 |
                                           integer_part(green.value[x]) << 5 | integer_part(blue.value[x]));
            red.value[x] += red.change[x];
            green.value[x] += green.change[x];
            blue.value[x] += blue.change[x];
        }
    }
}

void fog_init() {
    data.positions.reset(new ParticlePosition[particle_count]);
    data.colours.reset(new ParticleColour[particle_count]);
    make_particles(data.positions.get(), data.colours.get(), particle_count);

    data.frame.reset(new uint16_t[screen_pixels]);
    data.background.reset(new uint16_t[screen_pixels]);
    auto palette = std::make_unique<uint8_t[]>(768);
    auto picture = std::make_unique<uint8_t[]>(screen_pixels);
    load_pcx(archive_file_name, picture.get(), palette.get(), screen_pixels,
             find_file_offset("fogback.pcx"), find_file_size("fogback.pcx"));
    indexed_to_rgb565(picture.get(), data.background.get(), palette.get(), screen_pixels);
    for (int i = 0; i < screen_pixels; ++i)
        data.background[i] = halve_rgb565(data.background[i]);
}

void fog_start(uint16_t* screen) {
    frame_ticks = 0;
    std::fill(screen, screen + screen_pixels, uint16_t{0xFFFF});  // the fog fades in from white
    drop_sync();
    start_fog_run();
}

void fog_draw(uint16_t* screen) { draw_fog_frame(screen, frame_ticks, music_position); }

bool fog_end_frame() { return music_position >= end_position; }

// Every frame is mixed with the last; the grid is made anew.
void fog_save(const uint16_t* screen, PartState& state) {
    StateWriter out{state};
    out.put(data.particle_phase);
    out.put_bytes(screen, screen_pixels * sizeof *screen);
}

bool fog_restore(uint16_t* screen, const PartState& state) {
    StateReader in{state};
    in.get(data.particle_phase);
    in.get_bytes(screen, screen_pixels * sizeof *screen);
    return in.complete();
}

void fog_release() { data = FogData{}; }

}  // namespace

void make_particles(ParticlePosition* positions, ParticleColour* colours, int count) {
    for (int i = 0; i < count; ++i) {
        positions[i].x = random_coordinate();
        positions[i].y = random_coordinate();
        positions[i].z = random_coordinate();
        colours[i].red = random_channel(31);
        colours[i].green = random_channel(63);
        colours[i].blue = random_channel(31);
    }
}

void fill_grid_with_waves(ColourGrid& g, uint32_t ticks) {
    const double t = ticks;
    // Each channel is a constant, a wave along the rows and a wave along the
    // columns: the waves are taken once per row and once per column and
    // summed in the same order as at every point.
    double red_by_row[grid_rows], green_by_row[grid_rows], blue_by_row[grid_rows];
    double red_by_column[grid_columns], green_by_column[grid_columns], blue_by_column[grid_columns];
    for (int j = 0; j < grid_rows; ++j) {
        red_by_row[j] = 7.0 * portable::cos(radians(4.0 * j + 0.755 * t));
        green_by_row[j] = 15.0 * portable::cos(radians(2.5 * j - t));
        blue_by_row[j] = 7.0 * portable::sin(radians(t + 7.0 * j));
    }
    for (int k = 0; k < grid_columns; ++k) {
        red_by_column[k] = 7.0 * portable::sin(radians(t + 3.0 * k));
        green_by_column[k] = 15.0 * portable::sin(radians(3.0 * k - 0.455 * t));
        blue_by_column[k] = 7.0 * portable::sin(radians(3.0 * k + 0.386 * t));
    }
    for (int j = 0; j < grid_rows; ++j) {
        for (int k = 0; k < grid_columns; ++k) {
            const int32_t red = static_cast<int32_t>(16.0 + red_by_row[j] + red_by_column[k]);
            const int32_t green = static_cast<int32_t>(32.0 + green_by_column[k] + green_by_row[j]);
            const int32_t blue = static_cast<int32_t>(16.0 + blue_by_column[k] + blue_by_row[j]);
            g.points[j][k] = {red << 16, green << 16, blue << 16};
        }
    }
}

void make_particle_transforms(uint32_t ticks, ParticleTransform transforms[transform_count]) {
    const double t = ticks;
    for (int i = 0; i < transform_count; ++i) {
        // Angles in degrees inside the sines; a, b, c themselves are radians.
        const double a = (i + 1) * portable::sin(radians(0.2626 * t + 21.0 * i));
        const double b = 4.0 * portable::cos(radians(0.3535 * t + 66.0 * i));
        const double c = (11 - i) * portable::sin(radians(0.4423 * t + 176.0 * i));
        const double s1 = portable::sin(a), c1 = portable::cos(a);
        const double s2 = portable::sin(b), c2 = portable::cos(b);
        const double s3 = portable::sin(c), c3 = portable::cos(c);
        const double rows[3][3] = {
            {c1 * c3 + s1 * s2 * s3, c2 * s3, s1 * c3 - c1 * s2 * s3},
            {s1 * s2 * c3 - c1 * s3, c2 * c3, -c1 * s2 * c3 - s1 * s3},
            {-s1 * c2, s2, c1 * c2},
        };
        ParticleTransform& out = transforms[i];
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) out.rotation[r][col] = static_cast<float>(rows[r][col]);
        out.translation[0] = static_cast<float>(20.0 * portable::sin(radians(0.142333 * t + 35.0 * i)));
        out.translation[1] = static_cast<float>(20.0 * portable::cos(radians(0.212324 * t + 65.0 * i)));
        out.translation[2] = static_cast<float>(20.0 * portable::sin(radians(0.174315 * t + 95.0 * i)));
    }
}

ParticleTint make_particle_tint(uint32_t ticks) {
    const double t = ticks;  // radians here
    return {static_cast<int32_t>(32.0 + 31.0 * portable::sin(0.00413134 * t + 1935.0)),
            static_cast<int32_t>(32.0 + 31.0 * portable::cos(0.00522225 * t + 3870.0)),
            static_cast<int32_t>(32.0 + 31.0 * portable::cos(0.00431316 * t + 5805.0))};
}

void splat_particles(ColourGrid& g, const ParticlePosition* positions, const ParticleColour* colours,
                     int count, const ParticleTransform& transform, const ParticleTint& tint) {
    // The cloud in slices of at most particle_count, in order.
    CloudCoordinates cloud;
    for (int first = 0; first < count; first += particle_count) {
        const int n = convert_coordinates(positions + first, count - first, cloud);
        splat_coordinates(g, cloud, colours + first, n, transform, tint);
    }
}

void fill_grid_with_particles(ColourGrid& g, const ParticlePosition* positions,
                              const ParticleColour* colours, int count, uint32_t ticks) {
    for (auto& row : g.points)
        for (auto& point : row) point = {0x10000, 0x10000, 0x10000};
    ParticleTransform transforms[transform_count];
    make_particle_transforms(ticks, transforms);
    const ParticleTint tint = make_particle_tint(ticks);
    if (count > particle_count) {  // more than one slice: converted again for each view
        for (const ParticleTransform& transform : transforms)
            splat_particles(g, positions, colours, count, transform, tint);
        return;
    }
    // The show's cloud: converted once for all ten views.
    CloudCoordinates cloud;
    convert_coordinates(positions, count, cloud);
    for (const ParticleTransform& transform : transforms)
        splat_coordinates(g, cloud, colours, count, transform, tint);
}

void render_grid(const ColourGrid& g, uint16_t* frame) {
    for (int j = 0; j < blocks_down; ++j) render_block_row(g, j, frame);
}

void mix_fog_frame(uint16_t* screen, const uint16_t* frame, const uint16_t* halved_background) {
    // One pixel at a time in 16 bits, a loop the compiler vectorises. With
    // the background halved no channel sum carries into the next channel or
    // pixel, so this is the same as the same sums on two pixels in a word.
    for (int i = 0; i < screen_pixels; ++i) {
        const uint16_t picture = static_cast<uint16_t>(halve_rgb565(frame[i]) + halved_background[i]);
        screen[i] = average_rgb565(picture, screen[i]);
    }
}

void start_fog_run() { data.particle_phase = false; }

void draw_fog_frame(uint16_t* screen, uint32_t ticks, uint32_t position) {
    if (position >= static_cast<uint32_t>(wave_end_position)) data.particle_phase = true;
    if (data.particle_phase)
        fill_grid_with_particles(grid, data.positions.get(), data.colours.get(), particle_count, ticks);
    else
        fill_grid_with_waves(grid, ticks);
    render_grid(grid, data.frame.get());
    mix_fog_frame(screen, data.frame.get(), data.background.get());
}

}  // namespace fog

const DemoPart fog_part = {"fog",         fog::fog_init,      fog::fog_release, fog::fog_start,
                           fog::fog_draw, fog::fog_end_frame, fog::fog_save,    fog::fog_restore};
