// The picture sequence driven frame by frame: which picture shows at which
// fade level as syncs arrive, checked pixel for pixel against a level table
// built here from the shared palette.
#include <gtest/gtest.h>

#include <vector>

#include "parts/parts.h"
#include "parts/pictures.h"
#include "resources/archive.h"
#include "resources/level_tables.h"
#include "resources/pcx.h"
#include "shell/globals.h"
#include "shell/sync.h"

namespace {

// Fixture that replaces the part's pictures with known stripes and predicts a whole frame from a
// picture index and a fade level.
class PicturesFrame : public ::testing::Test {
protected:
    void SetUp() override {
        pictures_part.init();
        // A sync left waiting by an earlier test would be taken on the first frame and move the
        // sequence on a picture too early.
        drop_sync();
        // Each picture gets its own stripes, so no two pictures look alike.
        for (int p = 0; p < pictures::picture_count; ++p)
            for (int i = 0; i < 64000; ++i) pictures::picture(p)[i] = static_cast<uint8_t>(i / 320 + 23 * p);
        std::vector<uint8_t> pixels(64000), palette(768);
        load_pcx(archive_file_name, pixels.data(), palette.data(), 64000, find_file_offset("untit~10.pcx"),
                 find_file_size("untit~10.pcx"));
        make_fade_table(table.data(), palette.data(), 32, 32);
    }
    void TearDown() override { pictures_part.release(); }

    // The frame the part should show: picture `index` at `level`.
    std::vector<uint16_t> expected(int index, int level) const {
        std::vector<uint16_t> frame(64000);
        // The table holds 256 entries per level, so level 32 with colour index 5 reads entry 8197;
        // level 63 with index 255 reads 16383, the last one.
        for (int i = 0; i < 64000; ++i) frame[i] = table[level * 256 + pictures::picture(index)[i]];
        return frame;
    }

    std::vector<uint16_t> table = std::vector<uint16_t>(64 * 256);
    std::vector<uint16_t> screen = std::vector<uint16_t>(64000);
};

TEST_F(PicturesFrame, SequenceOfSyncsAndFades) {
    struct Step {
        const char* what;
        uint32_t ticks;
        bool sync;
        int index, level;
    };
    struct {
        const char* what;
        std::vector<Step> steps;
    } runs[] = {
        {"no pending sync",
         {{"first frame: 64 clamped to 63", 0, false, 0, 63},
          {"colours at tick 32", 32, false, 0, 32},
          {"black from tick 64 on", 64, false, 0, 0},
          {"still black until the next sync", 500, false, 0, 0},
          {"a sync restarts at the colours, next picture", 501, true, 1, 32},
          {"fades 1 level per tick", 511, false, 1, 22}}},
        {"sync pending from the previous part",
         {{"taken on the first frame", 0, true, 1, 32}, {"and fades from there", 31, false, 1, 1}}},
    };
    for (const auto& run : runs) {
        // Each run starts from a fresh state, while its steps share one, so a step's level depends
        // on the sync before it: after the sync at tick 501, tick 511 gives 32 - 10 = 22.
        pictures::FrameState state;
        for (const auto& step : run.steps) {
            frame_ticks = step.ticks;
            // The sync must be set before the draw, which has to consume it within the same frame.
            if (step.sync)
                deliver_sync(0);
            else
                drop_sync();
            pictures::draw_pictures_frame(state, screen.data());
            EXPECT_FALSE(sync_waiting()) << run.what << ": " << step.what;
            EXPECT_EQ(state.index, step.index) << run.what << ": " << step.what;
            EXPECT_TRUE(screen == expected(step.index, step.level)) << run.what << ": " << step.what;
        }
    }
}

// Syncs come 100 ticks apart, longer than the 32-tick fade, so each must restart a black screen at
// level 32. Event 10 returns to picture 0 and event 11 shows picture 1.
TEST_F(PicturesFrame, EleventhSyncWrapsToTheFirstPicture) {
    pictures::FrameState state;
    for (int event = 1; event <= 11; ++event) {
        frame_ticks = 100 * event;
        deliver_sync(0);
        pictures::draw_pictures_frame(state, screen.data());
        const int index = event % 10;
        ASSERT_EQ(state.index, index) << "event " << event;
        ASSERT_TRUE(screen == expected(index, 32)) << "event " << event;
    }
}

}  // namespace
