// Effects toolkit throughput, in pixels per nanosecond (items per second / 1e9).
// Each packed inner loop is measured beside the plain loop it replaced.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "effects/additive.h"
#include "effects/level_filters.h"
#include "effects/offset_table.h"
#include "effects/textured_triangle.h"

namespace {

// The 65536-byte pattern is stored twice, so a start offset and a table entry that are each at
// most 65535 add up to at most 131070 and can be read without wrapping the index. Only the low
// byte of the product shifted right by 3 is kept: index 10 gives 370 >> 3 = 46, and so does index
// 65546.
std::vector<uint8_t> make_doubled_texture() {
    std::vector<uint8_t> texture(131072);
    for (size_t i = 0; i < texture.size(); ++i) texture[i] = static_cast<uint8_t>((i % 65536) * 37 >> 3);
    return texture;
}

// The table is built on the first call and shared by both mapper benchmarks, so they read the same
// entries. It is never freed, so the reference stays valid until the program ends.
const OffsetTable& depth_table() {
    static OffsetTable* table = [] {
        auto* t = new OffsetTable;
        build_polar_depth_table(*t);
        return t;
    }();
    return *table;
}

// The plain per-pixel loop, the reference the packed mapper is measured against.
void map_offset_table_plain(const OffsetTable& table, const uint8_t* source, uint8_t* destination,
                            uint32_t offset) {
    // The sum is not masked to 16 bits, so the source must hold a second copy of the texture
    // behind the first.
    for (int i = 0; i < offset_table_entries; ++i) destination[i] = source[offset + table.entries[i]];
}

// One benchmark for both mappers: the packed one the parts use and the plain loop.
template <void (*map)(const OffsetTable&, const uint8_t*, uint8_t*, uint32_t)>
void map_offset_table_benchmark(benchmark::State& state) {
    auto texture = make_doubled_texture();
    std::vector<uint8_t> destination(64000);
    uint32_t offset = 0;
    for (auto _ : state) {
        map(depth_table(), texture.data(), destination.data(), offset);
        // The mask keeps the offset within the first copy of the texture. Because 769 is odd, the
        // offset takes all 65536 values before it repeats, which varies the bytes read from one
        // iteration to the next.
        offset = (offset + 769) & 0xFFFF;
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(state.iterations() * offset_table_entries);
}
BENCHMARK(map_offset_table_benchmark<map_offset_table>)->Name("BM_MapOffsetTable");
BENCHMARK(map_offset_table_benchmark<map_offset_table_plain>)->Name("BM_MapOffsetTablePlain");

// Spreads values from 0 to the ceiling inclusive, the same on every run. With a ceiling of 63,
// index 1 gives 2654435761 >> 20 = 2531, and 2531 % 64 = 35. The addition is done in int, so a
// ceiling of 255 gives a divisor of 256, not 0.
std::vector<uint8_t> make_levels(uint8_t ceiling) {
    std::vector<uint8_t> levels(64000);
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<uint8_t>((i * 2654435761u >> 20) % (ceiling + 1));
    return levels;
}

void BM_Blur4InPlace(benchmark::State& state) {
    auto source = make_levels(63);
    std::vector<uint8_t> buffer(64000);
    for (auto _ : state) {
        // The blur overwrites its input, so without a fresh copy later iterations would work on
        // already blurred levels. The copy is part of the measured time.
        std::memcpy(buffer.data(), source.data(), 64000);
        blur4_in_place(buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_Blur4InPlace);

// The plain byte-by-byte decay blur: each group of four reads its neighbours
// before it writes.
void blur4_decay_plain(uint8_t* output, uint8_t* work) {
    std::memset(work, 0, 640);
    std::memset(work + 63680, 0, 320);
    // The last group starts at 63673 and ends at 63676, so the reads stay between index 1 and
    // 63996. Groups run on across row ends, so the edge columns are blurred with pixels of the
    // adjacent row.
    for (int p = 321; p <= 63673; p += 4) {
        unsigned sums[4];
        for (int j = 0; j < 4; ++j) {
            int i = p + j;
            // The row above, and the left neighbour of a group's first pixel, already hold this
            // pass's results, while the right and lower neighbours are still old. Changing the
            // group size or the order changes the picture.
            sums[j] = work[i - 1] + work[i + 1] + work[i - 320] + work[i + 320];
        }
        for (int j = 0; j < 4; ++j) {
            // The test for zero keeps the unsigned subtraction from wrapping. Four neighbours of
            // 63 sum to 252 and give 251 >> 2 = 62; sums of 1 to 4 give 0.
            unsigned n = sums[j] > 0 ? (sums[j] - 1) >> 2 : 0;
            work[p + j] = static_cast<uint8_t>(n);
            // The work buffer keeps the blurred level for later groups, while the output gets one
            // less, stopping at 0: 62 is written as 61.
            output[p + j] = static_cast<uint8_t>(n > 0 ? n - 1 : 0);
        }
    }
}

// One blur-and-decay pass over a fresh copy of the same levels per iteration.
template <auto blur>
void time_blur4_decay(benchmark::State& state) {
    auto source = make_levels(63);
    std::vector<uint8_t> work(64000), output(64000);
    for (auto _ : state) {
        std::memcpy(work.data(), source.data(), 64000);
        blur(output.data(), work.data());
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(state.iterations() * 64000);
}

void BM_Blur4Decay(benchmark::State& state) { time_blur4_decay<blur4_decay>(state); }
BENCHMARK(BM_Blur4Decay);

void BM_Blur4DecayPlain(benchmark::State& state) { time_blur4_decay<blur4_decay_plain>(state); }
BENCHMARK(BM_Blur4DecayPlain);

// The group blur alone, as the opening blurs its glow mask.
void BM_Blur4Groups(benchmark::State& state) {
    auto source = make_levels(63);
    std::vector<uint8_t> work(64000);
    for (auto _ : state) {
        std::memcpy(work.data(), source.data(), 64000);
        blur4_groups(work.data(), nullptr);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_Blur4Groups);

void BM_GatherRows(benchmark::State& state) {
    auto texture = make_doubled_texture();
    std::vector<uint8_t> source(131072 + 256);
    std::memcpy(source.data(), texture.data(), texture.size());
    std::vector<uint8_t> destination(131072);
    std::vector<int32_t> offsets(512);
    // Each row starts 1 to 127 bytes past a multiple of 256, so no start is aligned to 256. The
    // last row is pulled back by 128: 130816 + 4 - 128 = 130692, which leaves 380 bytes before the
    // end of the texture copy.
    for (int k = 0; k < 512; ++k) offsets[k] = 256 * k + (k % 127) + 1 - (k == 511 ? 128 : 0);
    for (auto _ : state) {
        gather_rows(source.data(), destination.data(), offsets.data());
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(state.iterations() * 131072);
}
BENCHMARK(BM_GatherRows);

// The flares part's ray load: 2048 segments from the centre outwards.
void BM_AddLine2x2Rays(benchmark::State& state) {
    std::vector<uint8_t> canvas(64000);
    for (auto _ : state) {
        std::memset(canvas.data(), 0, canvas.size());
        for (int i = 0; i < 2048; ++i) {
            // Ends range from -440 to 759 across and -300 to 499 down, around the centre at 160,
            // 100, so many segments leave the 320x200 canvas.
            int far_x = (i * 37) % 1200 - 440;
            int far_y = (i * 53) % 800 - 300;
            add_line_2x2(160, 100, far_x, far_y, 1, canvas.data());
        }
        benchmark::DoNotOptimize(canvas.data());
    }
    // Items here are segments, not pixels.
    state.SetItemsProcessed(state.iterations() * 2048);
}
BENCHMARK(BM_AddLine2x2Rays);

// The same segments counted, then added in one pass, as the flares part
// draws its outer ray parts.
void BM_CountLine2x2Rays(benchmark::State& state) {
    std::vector<uint8_t> canvas(64000), counts(64000);
    for (auto _ : state) {
        std::memset(canvas.data(), 0, canvas.size());
        for (int i = 0; i < 2048; ++i) {
            // The ends must match those in BM_AddLine2x2Rays, or the two timings no longer compare
            // the same load.
            int far_x = (i * 37) % 1200 - 440;
            int far_y = (i * 53) % 800 - 300;
            count_line_2x2(160, 100, far_x, far_y, counts.data());
        }
        add_counted_pens(counts.data(), 1, canvas.data());
        benchmark::DoNotOptimize(canvas.data());
    }
    state.SetItemsProcessed(state.iterations() * 2048);
}
BENCHMARK(BM_CountLine2x2Rays);

void BM_AddStamp9x9(benchmark::State& state) {
    std::vector<uint8_t> canvas(64000);
    std::vector<uint8_t> sprite(100, 9);
    for (auto _ : state) {
        // The remainders keep the corner at most at 311, 191, so a 9x9 stamp ends at 319, 199 at
        // the furthest, the last pixel of the canvas.
        for (int i = 0; i < 192; ++i) add_stamp_9x9(canvas.data(), sprite.data(), (i * 71) % 312, (i * 29) % 192);
        benchmark::DoNotOptimize(canvas.data());
    }
    state.SetItemsProcessed(state.iterations() * 192 * 81);
}
BENCHMARK(BM_AddStamp9x9);

// No item count is set, so this reports time per triangle and no pixel rate.
void BM_FillTexturedTriangle(benchmark::State& state) {
    auto texture = make_doubled_texture();
    std::vector<uint8_t> canvas(64000);
    for (auto _ : state) {
        TexVertex a{160, 10, 0, 0}, b{20, 120, 255, 40}, c{290, 190, 128, 255};
        fill_textured_triangle(canvas.data(), texture.data(), a, b, c);
        benchmark::DoNotOptimize(canvas.data());
    }
}
BENCHMARK(BM_FillTexturedTriangle);

}  // namespace
