// The light part: the ring table, the two-window mapping with its carry, the
// synchronisation events with the flash band's scroll, the level limit, and
// frames drawn from the show's own data.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "effects/offset_table.h"
#include "parts/light.h"
#include "parts/parts.h"
#include "resources/archive.h"
#include "resources/level_tables.h"
#include "resources/pcx.h"
#include "shell/globals.h"
#include "shell/sync.h"

namespace {

// Callers that need only the indices leave `palette` null; those that need colours pass a buffer
// of 768 bytes, three for each of 256 entries.
std::vector<uint8_t> load_picture(const char* name, uint32_t pixel_count, uint8_t* palette = nullptr) {
    std::vector<uint8_t> pixels(pixel_count);
    load_pcx(archive_file_name, pixels.data(), palette, pixel_count, find_file_offset(name), find_file_size(name));
    return pixels;
}

// The result keeps the picture's own layout, `flash_width` pixels a row, so band row n starts at n
// * `flash_width`.
std::vector<uint16_t> load_flash_picture() {
    std::vector<uint8_t> palette(768);
    const auto indexed = load_picture("spice.pcx", light::flash_width * light::flash_rows, palette.data());
    std::vector<uint16_t> picture(indexed.size());
    indexed_to_rgb565(indexed.data(), picture.data(), palette.data(), static_cast<uint32_t>(indexed.size()));
    return picture;
}

// Shifting first keeps the sum within 16 bits. The mask clears bits 15, 10 and 4, where the shift
// would leave a channel's low bit at the top of its neighbour. Two whites give 0x7BEF + 0x7BEF =
// 0xF7DE, not 0xFFFF.
uint16_t average(uint16_t a, uint16_t b) { return static_cast<uint16_t>(((a >> 1) & 0x7BEF) + ((b >> 1) & 0x7BEF)); }

// Frames of the light part against the show's data; each test starts a fresh run.
class LightPartFrames : public ::testing::Test {
protected:
    // The part's data is loaded once for all tests of the fixture; only the run state and the
    // screen are renewed for each.
    static void SetUpTestSuite() { light_part.init(); }
    static void TearDownTestSuite() { light_part.release(); }
    void SetUp() override {
        // An event left waiting by an earlier test would otherwise be taken by this run's first
        // frame.
        drop_sync();
        light::start_light_run();
    }
    void draw(uint32_t ticks) { light::draw_light_frame(screen.data(), ticks); }
    // The event has to be waiting before the frame is drawn, since drawing is what consumes it.
    void draw_with_event(uint32_t ticks, uint8_t value) {
        deliver_sync(value);
        draw(ticks);
    }
    // Every opaque pixel of the band from `row` on is on the screen at column 70.
    void expect_band_at(int row) {
        // Loaded on the first call and then shared by later ones. With `row` at 279 the last
        // picture row read is 279 + 199 = 478.
        static const std::vector<uint16_t> flash = load_flash_picture();
        int opaque = 0;
        for (int r = 0; r < 200; ++r) {
            for (int c = 0; c < light::flash_width; ++c) {
                const uint16_t p = flash[(row + r) * light::flash_width + c];
                // Zero marks a transparent pixel; the screen there depends on the picture
                // underneath, so it isn't compared.
                if (p == 0) continue;
                ++opaque;
                ASSERT_EQ(screen[r * 320 + light::flash_left + c], p) << "band row " << row + r << " column " << c;
            }
        }
        // Without this, a band of nothing but zeros would pass with no pixel compared.
        EXPECT_GT(opaque, 0);
    }
    // A new fixture object for each test makes this black again, while draws within one test build
    // on what the previous draw left.
    std::vector<uint16_t> screen = std::vector<uint16_t>(screen_pixels, 0);
};

}  // namespace

TEST(LightRingTable, CentreAndCornerEntries) {
    std::vector<uint16_t> table(light::ring_columns * light::ring_rows);
    light::build_ring_table(table.data());
    // The table is 640 entries wide, so this is row 200, column 320. The low byte is 0 here and
    // 127 at the top left corner.
    EXPECT_EQ(table[200 * 640 + 320], 64 << 8 | 0);
    EXPECT_EQ(table[0], 54 << 8 | 127);
    // With both bytes at most 127, two entries add up to at most 0xFEFE, so their plain sum
    // overflows neither byte.
    for (uint16_t entry : table) {
        ASSERT_LE(entry & 0xFF, 127);
        ASSERT_GE(entry >> 8, 1);
        ASSERT_LE(entry >> 8, 127);
    }
}

TEST(LightTwoTables, AddsTheWindowsAndCarriesIntoTheSecondPixel) {
    std::vector<uint16_t> a(200 * light::ring_columns), b(200 * light::ring_columns);
    std::vector<uint8_t> texture(65536);
    // Neighbouring entries differ, so a lost carry shows: in the second case index 0x0016 holds
    // 154, while 0x0015 would give 147.
    for (int i = 0; i < 65536; ++i) texture[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    const struct { uint16_t a0, a1, b0, b1; int first, second; } cases[] = {
        {0x0102, 0x0304, 0x1000, 0x2000, 0x1102, 0x2304},
        {0xFFFF, 0x0005, 0x0002, 0x0010, 0x0001, 0x0016},  // the first sum's carry
        {0xFFFF, 0xFFFF, 0x0001, 0x0000, 0x0000, 0x0000},  // carried through the second
    };
    std::vector<uint8_t> texels(screen_pixels);
    for (const auto& c : cases) {
        for (int k = 0; k < 200; ++k) {
            for (int m = 0; m < 320; m += 2) {
                a[k * 640 + m] = c.a0;
                a[k * 640 + m + 1] = c.a1;
                b[k * 640 + m] = c.b0;
                b[k * 640 + m + 1] = c.b1;
            }
        }
        light::map_two_tables(texels.data(), texture.data(), a.data(), b.data());
        // Each pair of pixels is alike, so the third case also shows that the carry ends with the
        // pair: passed on, it would turn the next pair's first index from 0x0000 into 0x0001.
        for (int i = 0; i < screen_pixels; i += 2) {
            ASSERT_EQ(texels[i], texture[c.first]) << i;
            ASSERT_EQ(texels[i + 1], texture[c.second]) << i;
        }
    }
}

TEST(LightTwoTables, WindowRowsAreRingTableRows) {
    std::vector<uint16_t> a(200 * light::ring_columns, 0), b(200 * light::ring_columns, 0);
    for (int k = 0; k < 200; ++k) a[k * 640] = static_cast<uint16_t>(k);
    a[319] = 0x0100;  // the last column of row 0; columns 320 to 639 lie outside the window
    a[320] = 0x0200;
    std::vector<uint8_t> texture(65536);
    // Below 256 an entry equals its index, so the first texel of row k is simply k.
    for (int i = 0; i < 65536; ++i) texture[i] = static_cast<uint8_t>(i ^ (i >> 8));
    std::vector<uint8_t> texels(screen_pixels);
    light::map_two_tables(texels.data(), texture.data(), a.data(), b.data());
    for (int k = 0; k < 200; ++k) EXPECT_EQ(texels[k * 320], texture[k]);
    EXPECT_EQ(texels[319], texture[0x0100]);
    // Running straight on from column 319 would read `a[320]` and give texture[0x0200] = 2.
    // Stepping a full 640 entries reaches `a[640]`, which holds 1.
    EXPECT_EQ(texels[320], texture[1]);
}

TEST(LightEvents, SelectModesTexturesAndTheScroll) {
    const struct {
        std::vector<uint8_t> values;
        int texture_mode, light_mode, texture_index, flash_row;
        bool armed;
    } cases[] = {
        {{0xF3}, 0, 0, 0, 0, false},        // unlisted first: flashes at row 0, not armed
        {{0x02}, 0, 0, 0, 3, true},         // arms, and the same event moves the band
        {{0x02, 0xF3}, 0, 0, 0, 6, true},   // unlisted after arming moves it too
        {{0x7F, 0x00, 0xFF}, 0, 0, 0, 0, false},
        {{0xA1}, 0, 0, 1, 3, true},
        {{0xA2, 0xA0}, 0, 0, 0, 6, true},
        {{0xB1}, 0, 1, 0, 3, true},
        {{0xB3, 0xB2}, 0, 2, 0, 6, true},
        {{0xF1}, 1, 0, 0, 3, true},
        {{0xF2, 0xF0}, 0, 0, 0, 6, true},
        {{0xF4}, 2, 0, 0, 3, true},
        {{0xF4, 0xF3}, 2, 0, 0, 6, true},  // 0xF3 is not a mode
    };
    for (const auto& c : cases) {
        // A new state for each case starts the modes and the band at 0, so `flash_row` is 3 for
        // each event from the arming one on.
        light::LightRunState state;
        for (uint8_t v : c.values) light::handle_light_event(state, v);
        SCOPED_TRACE(testing::PrintToString(c.values));
        EXPECT_EQ(state.texture_mode, c.texture_mode);
        EXPECT_EQ(state.light_mode, c.light_mode);
        EXPECT_EQ(state.texture_index, c.texture_index);
        EXPECT_EQ(state.flash_row, c.flash_row);
        EXPECT_EQ(state.scroll_armed, c.armed);
        // Every case ends with a flash pending, whether or not its last event is listed or the
        // scroll is armed.
        EXPECT_TRUE(state.flash_pending);
    }
}

// The row climbs by 3 an event and reaches 279 = 93 * 3 exactly, so the stop keeps it a multiple
// of 3. The remaining 107 events must leave it there.
TEST(LightEvents, FlashRowStopsAt279) {
    light::LightRunState state;
    for (int i = 0; i < 200; ++i) {
        light::handle_light_event(state, 0x02);
        ASSERT_LE(state.flash_row, 279);
        ASSERT_EQ(state.flash_row % 3, 0);
    }
    EXPECT_EQ(state.flash_row, 279);
}

TEST(LightMix, LevelsPastTheTableHoldAtTheLastLevel) {
    // Exactly 128 levels, so a read past them is a fault under the sanitizers.
    std::vector<uint16_t> table(light::level_count * 256);
    for (int i = 0; i < static_cast<int>(table.size()); ++i) table[i] = static_cast<uint16_t>(i);  // level << 8 | index
    // The sum has to be formed wider than a byte: 255 + 14 = 269 would wrap to 13 instead of
    // holding at 127. The edge lies between 113 + 14 = 127 and 114 + 14 = 128.
    const struct { uint8_t light; int boost, level; } cases[] = {
        {0, 0, 0}, {50, 14, 64}, {113, 14, 127}, {114, 14, 127}, {127, 0, 127}, {200, 2, 127}, {255, 14, 127},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> light_layer(screen_pixels, c.light), texels(screen_pixels, 9);
        std::vector<uint16_t> mixed(screen_pixels);
        light::mix_light_layers(mixed.data(), light_layer.data(), texels.data(), table.data(), c.boost);
        EXPECT_EQ(mixed[0], c.level << 8 | 9) << int(c.light) << " + " << c.boost;
        EXPECT_EQ(mixed[screen_pixels - 1], mixed[0]);
    }
}

// Row k's offset stays inside its own 256 bytes and never sits on the row's start: row 3 gives 769
// to 895.
TEST(LightInterference, RowsShiftBy1To127Bytes) {
    int32_t offsets[512];
    for (uint32_t t = 0; t < 20000; t += 37) {
        light::make_interference_offsets(offsets, t);
        for (int k = 0; k < 512; ++k) {
            ASSERT_GE(offsets[k] - 256 * k, 1) << "t " << t << " row " << k;
            ASSERT_LE(offsets[k] - 256 * k, 127) << "t " << t << " row " << k;
        }
    }
}

TEST_F(LightPartFrames, FirstFrameAveragesTheLastScreenWithTheLitRadiusTexture) {
    std::vector<uint8_t> palette(768);
    const auto light_picture = load_picture("light.pcx", screen_pixels);
    const auto texture = load_picture("wogtex1.pcx", 65536, palette.data());
    // Any level that `make_bright_levels` doesn't write stays white.
    std::vector<uint16_t> table(light::level_count * 256, 0xFFFF);
    make_bright_levels(table.data(), palette.data(), light::lit_levels);
    auto radius = std::make_unique<OffsetTable>();
    build_polar_radius_table(*radius);

    std::fill(screen.begin(), screen.end(), 0xFFFF);  // the fog's last frame, say
    draw(0);
    EXPECT_EQ(light::light_run_state().boost, 14);
    for (int i = 0; i < screen_pixels; ++i) {
        // A light value of 100 picks level 114; 113 and above all pick 127.
        const int level = std::min(light_picture[i] + 14, 127);
        const uint16_t mixed = table[level * 256 + texture[radius->entries[i]]];
        ASSERT_EQ(screen[i], average(0xFFFF, mixed)) << "pixel " << i;
    }
}

TEST_F(LightPartFrames, UnlistedEventFlashesTheBandAtRow0WithoutArming) {
    draw_with_event(0, 0xF3);
    EXPECT_FALSE(sync_waiting()) << "the event is consumed";
    EXPECT_EQ(light::light_run_state().flash_row, 0);
    EXPECT_FALSE(light::light_run_state().scroll_armed);
    EXPECT_FALSE(light::light_run_state().flash_pending) << "one frame only";
    // The opaque pixels must match exactly, so the band lies over the averaged picture and isn't
    // blended with it.
    expect_band_at(0);
}

TEST_F(LightPartFrames, FlashBandNeverRunsPastThePicture) {
    // 120 events of 3 rows would reach 360 without the stop.
    for (uint32_t t = 0; t < 120; ++t) draw_with_event(t, 0x02);
    EXPECT_EQ(light::light_run_state().flash_row, 279);
    expect_band_at(279);
}

TEST_F(LightPartFrames, EveryModeAndTextureDraws) {
    // The run isn't restarted between events, so each one changes a single setting and the others
    // carry over from the events before it.
    const uint8_t events[] = {0xF1, 0xB1, 0xA1, 0xF2, 0xB2, 0xA2, 0xF4, 0xB3, 0xF0, 0xB0, 0xA0};
    uint32_t t = 0;
    for (uint8_t e : events) {
        draw_with_event(t, e);
        for (int i = 0; i < 20; ++i, t += 97) draw(t);  // far-flung ticks run the slides round
        // Counts pixels that differ from the one before; a flat frame gives 0, so the threshold
        // rejects an empty or nearly uniform picture.
        int distinct = 0;
        for (int i = 1; i < screen_pixels; ++i) distinct += screen[i] != screen[i - 1];
        EXPECT_GT(distinct, 1000) << "after event " << int(e);
    }
}
