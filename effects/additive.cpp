// Additive drawing into level buffers: the 2x2-pen line and its counted form,
// the clipped blit and the 9x9 stamp, each with its own ceiling.
#include "effects/additive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int buffer_width = 320;
constexpr int buffer_height = 200;
constexpr uint8_t line_ceiling = 63;
constexpr uint8_t stamp_ceiling = 127;

// One visit of the pen to a pixel: the byte sum (mod 256), then capped at 63.
uint8_t pen_sum(uint8_t d, uint8_t value) {
    const uint8_t sum = static_cast<uint8_t>(d + value);
    return sum > line_ceiling ? line_ceiling : sum;
}

void add_pen_pixel(uint8_t* destination, int32_t x, int32_t y, uint8_t value) {
    if (x < 0 || x >= buffer_width || y < 0 || y >= buffer_height) return;
    uint8_t& d = destination[y * buffer_width + x];
    d = pen_sum(d, value);
}

void plot_pen(uint8_t* destination, int32_t x, int32_t y, uint8_t value) {
    add_pen_pixel(destination, x, y, value);
    add_pen_pixel(destination, x + 1, y, value);
    add_pen_pixel(destination, x, y + 1, value);
    add_pen_pixel(destination, x + 1, y + 1, value);
}

// The walk stops at the first step beyond the edge; x = 320 and y = 200 still
// plot the pen, whose pixels there all fall outside.
bool beyond_edge(int32_t x, int32_t y) {
    return x < 0 || x > buffer_width || y < 0 || y > buffer_height;
}

// Bresenham along the longer axis (x when the two are equal in length, y
// only when it is strictly longer): the major coordinate steps every pixel,
// the minor one when the error term says so.
struct LineWalk {
    bool along_x;
    int32_t major, minor;
    int32_t major_end;
    int32_t major_step, minor_step;  // +1 or -1
    int32_t major_twice, minor_twice;
    int32_t err;

    int32_t x() const { return along_x ? major : minor; }
    int32_t y() const { return along_x ? minor : major; }
    bool done() const { return major == major_end; }
    // Every pixel of the pen inside the buffer.
    bool pen_inside() const {
        return static_cast<uint32_t>(x()) <= uint32_t{buffer_width - 2} &&
               static_cast<uint32_t>(y()) <= uint32_t{buffer_height - 2};
    }
    void advance() {
        if (err >= 0) {
            err -= major_twice;
            minor += minor_step;
        }
        major += major_step;
        err += minor_twice;
    }
};

LineWalk start_walk(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int32_t dx = x2 - x1;
    const int32_t dy = y2 - y1;
    LineWalk w;
    w.along_x = std::abs(dx) > std::abs(dy);
    w.major = w.along_x ? x1 : y1;
    w.minor = w.along_x ? y1 : x1;
    w.major_end = w.along_x ? x2 : y2;
    const int32_t major_delta = w.along_x ? dx : dy;
    const int32_t minor_delta = w.along_x ? dy : dx;
    w.major_step = major_delta >= 0 ? 1 : -1;
    w.minor_step = minor_delta >= 0 ? 1 : -1;
    w.major_twice = 2 * std::abs(major_delta);
    w.minor_twice = 2 * std::abs(minor_delta);
    w.err = w.minor_twice - w.major_twice / 2;
    return w;
}

// All ones when the walk's minor coordinate moves at this step, else zero.
int32_t move_mask(int32_t err) { return ~(err >> 31); }

uint8_t select_byte(int32_t mask, uint8_t when_set, uint8_t when_clear) {
    return static_cast<uint8_t>((when_set & mask) | (when_clear & ~mask));
}

// Walks while the whole pen lies inside the buffer, without bounds checks;
// the caller has checked the first step. major_offset and minor_offset are
// the byte offsets of one step along each axis (+-1 or +-320), fixed per
// instance so the pen's four offsets are constants. The pen is two lines of
// two pixels across the walk; the line on the side it moves towards
// ("lead") is the next step's other line ("trail"), shifted by one pixel
// when the minor coordinate moves. Those values are carried in registers
// and picked by mask, without a branch, so no step reads back a byte the
// step before stored. The lead pixel ahead is visited again by the next
// step whether the minor coordinate moves or not, so it is stored only when
// the walk leaves this loop. Each pixel gets its visits in the same order as
// the checked walk, which can take over from here.
template <int32_t major_offset, int32_t minor_offset>
void walk_inside(LineWalk& w, uint8_t value, uint8_t* destination) {
    constexpr int32_t major_pitch = major_offset > 0 ? major_offset : -major_offset;
    constexpr int32_t minor_pitch = minor_offset > 0 ? minor_offset : -minor_offset;
    constexpr int32_t lead = major_offset > 0 ? major_pitch : 0;
    constexpr int32_t trail = major_pitch - lead;
    // Of a line's two pixels, the one on the side the minor coordinate moves to.
    constexpr int32_t ahead = minor_offset > 0 ? minor_pitch : 0;
    constexpr int32_t behind = minor_pitch - ahead;
    constexpr bool along_x = major_pitch == 1;
    constexpr uint32_t major_limit = (along_x ? buffer_width : buffer_height) - 2;
    constexpr uint32_t minor_limit = (along_x ? buffer_height : buffer_width) - 2;

    int32_t major = w.major, minor = w.minor, err = w.err;
    const int32_t major_end = w.major_end, major_step = w.major_step, minor_step = w.minor_step;
    const int32_t major_twice = w.major_twice, minor_twice = w.minor_twice;
    uint8_t* pen = destination + w.y() * buffer_width + w.x();
    uint8_t trail_ahead = pen[trail + ahead];
    uint8_t trail_behind = pen[trail + behind];
    for (;;) {
        trail_ahead = pen_sum(trail_ahead, value);
        trail_behind = pen_sum(trail_behind, value);
        pen[trail + ahead] = trail_ahead;
        pen[trail + behind] = trail_behind;
        const uint8_t lead_ahead = pen_sum(pen[lead + ahead], value);
        const uint8_t lead_behind = pen_sum(pen[lead + behind], value);
        pen[lead + behind] = lead_behind;

        const int32_t moves = move_mask(err);
        err += minor_twice - (major_twice & moves);
        minor += minor_step & moves;
        major += major_step;
        if (major == major_end || static_cast<uint32_t>(major) > major_limit ||
            static_cast<uint32_t>(minor) > minor_limit) {
            pen[lead + ahead] = lead_ahead;
            break;
        }
        pen += major_offset + (minor_offset & moves);
        // After a minor move the lead pixel ahead becomes the trail pixel
        // behind, and the trail pixel ahead is one the pen has not visited
        // (without a move, the byte read here is unused).
        const uint8_t unvisited = pen[trail + ahead];
        trail_behind = select_byte(moves, lead_ahead, lead_behind);
        trail_ahead = select_byte(moves, unvisited, lead_ahead);
    }
    w.major = major;
    w.minor = minor;
    w.err = err;
}

using InsideWalker = void (*)(LineWalk&, uint8_t, uint8_t*);

// The instance of walk_inside for the line's axis and directions.
InsideWalker inside_walker(const LineWalk& w) {
    constexpr int32_t row = buffer_width;
    static constexpr InsideWalker walkers[2][2][2] = {
        // along y: [major step up, down][minor step left, right]
        {{walk_inside<-row, -1>, walk_inside<-row, 1>}, {walk_inside<row, -1>, walk_inside<row, 1>}},
        // along x: [major step left, right][minor step up, down]
        {{walk_inside<-1, -row>, walk_inside<-1, row>}, {walk_inside<1, -row>, walk_inside<1, row>}},
    };
    return walkers[w.along_x][w.major_step > 0][w.minor_step > 0];
}

}  // namespace

void add_line_2x2(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t value,
                  uint8_t* destination) {
    if (x1 < 0 || x1 > buffer_width || y1 < 0 || y1 >= buffer_height) return;
    LineWalk w = start_walk(x1, y1, x2, y2);
    const InsideWalker walk_inside = inside_walker(w);
    while (!w.done()) {
        if (w.pen_inside()) {
            walk_inside(w, value, destination);
            continue;
        }
        // Near the edges, each pen pixel is checked.
        if (beyond_edge(w.x(), w.y())) return;
        plot_pen(destination, w.x(), w.y(), value);
        w.advance();
    }
}

namespace {

void count_pen(uint8_t& count) { count = static_cast<uint8_t>(count + (count != 255)); }

// Counts while the pen position lies in the buffer, without bounds checks
// and with the byte offsets of a step fixed per instance, as walk_inside.
template <int32_t major_offset, int32_t minor_offset>
void count_inside(LineWalk& w, uint8_t* counts) {
    constexpr bool along_x = major_offset == 1 || major_offset == -1;
    constexpr uint32_t major_limit = (along_x ? buffer_width : buffer_height) - 1;
    constexpr uint32_t minor_limit = (along_x ? buffer_height : buffer_width) - 1;
    int32_t major = w.major, minor = w.minor, err = w.err;
    uint8_t* pen = counts + w.y() * buffer_width + w.x();
    for (;;) {
        count_pen(*pen);
        const int32_t moves = move_mask(err);
        err += w.minor_twice - (w.major_twice & moves);
        minor += w.minor_step & moves;
        major += w.major_step;
        if (major == w.major_end || static_cast<uint32_t>(major) > major_limit ||
            static_cast<uint32_t>(minor) > minor_limit)
            break;
        pen += major_offset + (minor_offset & moves);
    }
    w.major = major;
    w.minor = minor;
    w.err = err;
}

using InsideCounter = void (*)(LineWalk&, uint8_t*);

InsideCounter inside_counter(const LineWalk& w) {
    constexpr int32_t row = buffer_width;
    static constexpr InsideCounter counters[2][2][2] = {
        {{count_inside<-row, -1>, count_inside<-row, 1>}, {count_inside<row, -1>, count_inside<row, 1>}},
        {{count_inside<-1, -row>, count_inside<-1, row>}, {count_inside<1, -row>, count_inside<1, row>}},
    };
    return counters[w.along_x][w.major_step > 0][w.minor_step > 0];
}

}  // namespace

void count_line_2x2(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t* counts) {
    if (x1 < 0 || x1 > buffer_width || y1 < 0 || y1 >= buffer_height) return;
    LineWalk w = start_walk(x1, y1, x2, y2);
    const InsideCounter count_inside = inside_counter(w);
    while (!w.done()) {
        if (beyond_edge(w.x(), w.y())) return;
        if (w.x() < buffer_width && w.y() < buffer_height) {
            count_inside(w, counts);
            continue;
        }
        // Pen positions on column 320 or row 200 cover no pixel.
        w.advance();
    }
}

namespace {

// Pixel x of a row is covered by the pens counted at x - 1 and x in its own
// row and the row above. A count held at 255 makes at least 255 visits, and
// those cap the pixel at 63 whatever their true number (value 0 adds nothing).
void add_counted_row(const uint8_t* above, const uint8_t* row, uint8_t value, uint8_t* out) {
    const unsigned first = above[0] + row[0];
    out[0] = static_cast<uint8_t>(std::min(unsigned{line_ceiling}, out[0] + value * first));
    // Sums below 65536 (four counts of 255 times 63, plus 63): 16-bit lanes.
    for (int x = 1; x < buffer_width; ++x) {
        const uint16_t n = static_cast<uint16_t>(above[x - 1] + above[x] + row[x - 1] + row[x]);
        const uint16_t sum = static_cast<uint16_t>(out[x] + value * n);
        out[x] = static_cast<uint8_t>(sum > line_ceiling ? line_ceiling : sum);
    }
}

}  // namespace

void add_counted_pens(uint8_t* counts, uint8_t value, uint8_t* destination) {
    static constexpr uint8_t no_counts[buffer_width] = {};
    for (int y = 0; y < buffer_height; ++y) {
        const uint8_t* above = y == 0 ? no_counts : counts + (y - 1) * buffer_width;
        add_counted_row(above, counts + y * buffer_width, value, destination + y * buffer_width);
    }
    std::memset(counts, 0, buffer_width * buffer_height);
}

void add_blit_clipped(uint8_t* destination, const uint8_t* source, int32_t x, int32_t y,
                      int32_t source_x, int32_t source_row, int32_t width, int32_t height,
                      uint8_t limit, int32_t destination_pitch, int32_t source_pitch) {
    if (x <= -width || x >= buffer_width || y <= -height || y >= buffer_height) return;
    if (y >= buffer_height - height) height = buffer_height - y;
    if (x >= buffer_width - width) width = buffer_width - x;
    if (x < 0) {
        source_x -= x;
        width += x;
        x = 0;
    }
    if (y < 0) {
        source_row -= y;
        height += y;
        y = 0;
    }
    uint8_t* out = destination + y * destination_pitch + x;
    const uint8_t* in = source + source_row * source_pitch + source_x;
    for (int32_t r = 0; r < height; ++r, out += destination_pitch, in += source_pitch) {
        for (int32_t c = 0; c < width; ++c) {
            // The byte sum wraps before it meets the limit.
            uint8_t sum = static_cast<uint8_t>(out[c] + in[c]);
            out[c] = sum >= limit ? limit : sum;
        }
    }
}

void add_stamp_9x9(uint8_t* destination, const uint8_t* sprite, int32_t x, int32_t y) {
    constexpr int stamp_size = 9;
    constexpr int sprite_pitch = 10;
    uint8_t* out = destination + y * buffer_width + x;
    for (int r = 0; r < stamp_size; ++r, out += buffer_width, sprite += sprite_pitch) {
        for (int c = 0; c < stamp_size; ++c) {
            // Summed at full width: a sum above 255 is capped too.
            unsigned sum = out[c] + sprite[c];
            out[c] = sum >= 128 ? stamp_ceiling : static_cast<uint8_t>(sum);
        }
    }
}
