// PCX writer with an exact-size fitter.
//
// Each scan line is cut into runs of equal pixels. A run of L pixels of value
// v is written as q literal bytes (only when v < 0xC0: a byte of 0xC0 or more
// would read as a run code) plus m run records (count byte 0xC0 | n, value
// byte, n <= 63), costing q + 2m bytes. The tightest coding of every run gives
// the smallest file; writing some runs with more records or literals as
// one-pixel runs adds bytes one or two at a time, up to 2 bytes per pixel.
#include "forge/pcx_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace pcx {

namespace {

constexpr uint32_t longest_record = 63;
constexpr uint8_t run_flag = 0xC0;

struct Run {
    uint8_t value;
    uint32_t length;
};

bool can_be_literal(uint8_t value) { return value < run_flag; }

uint32_t tightest_cost(const Run& run) {
    const uint32_t full_records = run.length / longest_record;
    const uint32_t rest = run.length % longest_record;
    uint32_t cost = 2 * full_records;
    if (rest == 1 && can_be_literal(run.value))
        cost += 1;
    else if (rest > 0)
        cost += 2;
    return cost;
}

uint32_t loosest_cost(const Run& run) { return 2 * run.length; }

// The runs of every scan line, in file order.
std::vector<Run> scan_line_runs(const Picture& picture) {
    std::vector<Run> runs;
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* line = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
        for (int x = 0; x < picture.width;) {
            int end = x + 1;
            while (end < picture.width && line[end] == line[x]) ++end;
            runs.push_back({line[x], static_cast<uint32_t>(end - x)});
            x = end;
        }
    }
    return runs;
}

// Writes `run` in exactly `cost` bytes; the cost lies in its reachable range.
void write_run(const Run& run, uint32_t cost, std::vector<uint8_t>& out) {
    const uint32_t most_literals = can_be_literal(run.value) ? run.length : 0;
    for (uint32_t literals = 0; literals <= most_literals; ++literals) {
        if (literals > cost || (cost - literals) % 2 != 0) continue;
        const uint32_t records = (cost - literals) / 2;
        const uint32_t covered = run.length - literals;
        const uint32_t fewest = (covered + longest_record - 1) / longest_record;
        if (records < fewest || records > covered) continue;
        out.insert(out.end(), literals, run.value);
        for (uint32_t r = 0; r < records; ++r) {
            const uint32_t count = covered / records + (r < covered % records ? 1 : 0);
            out.push_back(static_cast<uint8_t>(run_flag | count));
            out.push_back(run.value);
        }
        return;
    }
    std::fprintf(stderr, "pcx: run of %u cannot be coded in %u bytes\n", run.length, cost);
    std::abort();
}

void put16(std::vector<uint8_t>& out, size_t at, int value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

std::vector<uint8_t> header(const Picture& picture) {
    std::vector<uint8_t> out(header_size, 0);
    out[0] = 10;  // manufacturer: ZSoft
    out[1] = 5;   // version: 3.0 and later, 256-colour palette at the end
    out[2] = 1;   // encoding: run-length
    out[3] = 8;   // bits per pixel per plane
    put16(out, 4, 0);                   // window x min
    put16(out, 6, 0);                   // window y min
    put16(out, 8, picture.width - 1);   // window x max
    put16(out, 10, picture.height - 1); // window y max
    put16(out, 12, 72);                 // horizontal resolution, dots per inch
    put16(out, 14, 72);                 // vertical resolution
    out[65] = 1;                        // colour planes
    put16(out, 66, picture.width);      // bytes per scan line
    put16(out, 68, 1);                  // palette info: colour
    put16(out, 70, 320);                // screen size the picture was made for
    put16(out, 72, 200);
    return out;
}

// 6-bit component to the file's 8 bits; the top bits repeat into the low
// ones so 63 becomes 255, and dividing by 4 gives the 6-bit value back.
uint8_t widen(uint8_t six_bit) { return static_cast<uint8_t>(six_bit << 2 | six_bit >> 4); }

}  // namespace

uint32_t smallest_size(const Picture& picture) {
    uint32_t size = overhead;
    for (const Run& run : scan_line_runs(picture)) size += tightest_cost(run);
    return size;
}

uint32_t largest_size(const Picture& picture) {
    return overhead + 2 * static_cast<uint32_t>(picture.pixels.size());
}

std::optional<std::vector<uint8_t>> encode_exact(const Picture& picture, uint32_t size) {
    const std::vector<Run> runs = scan_line_runs(picture);
    uint32_t smallest = overhead;
    for (const Run& run : runs) smallest += tightest_cost(run);
    if (size < smallest) return std::nullopt;

    // Loosen runs until the padding is used up. Runs of values 0xC0 and above
    // only grow by whole records, two bytes at a time, so they take their even
    // share first and the runs that may hold literals take the rest.
    uint32_t padding = size - smallest;
    std::vector<uint32_t> costs(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) costs[i] = tightest_cost(runs[i]);
    for (const bool literal_pass : {false, true}) {
        for (size_t i = 0; i < runs.size() && padding > 0; ++i) {
            if (can_be_literal(runs[i].value) != literal_pass) continue;
            uint32_t extra = std::min(padding, loosest_cost(runs[i]) - costs[i]);
            if (!literal_pass) extra &= ~1u;
            costs[i] += extra;
            padding -= extra;
        }
    }
    if (padding != 0) return std::nullopt;

    std::vector<uint8_t> out = header(picture);
    out.reserve(size);
    for (size_t i = 0; i < runs.size(); ++i) write_run(runs[i], costs[i], out);
    out.push_back(palette_marker);
    for (uint8_t component : picture.palette) out.push_back(widen(component));
    return out;
}

std::vector<uint8_t> encode(const Picture& picture) { return *encode_exact(picture, smallest_size(picture)); }

std::vector<uint8_t> encode_entry(const Picture& picture, uint32_t size, const char* name) {
    std::optional<std::vector<uint8_t>> file = encode_exact(picture, size);
    if (!file) {
        const uint32_t needed = smallest_size(picture);
        if (needed > size)
            std::fprintf(stderr, "zandrik-forge: %s needs %u bytes, %u more than its %u\n", name, needed,
                         needed - size, size);
        else
            std::fprintf(stderr, "zandrik-forge: %s cannot be padded to its %u bytes\n", name, size);
        std::exit(1);
    }
    return *file;
}

}  // namespace pcx
