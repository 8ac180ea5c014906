// The sync hand-over: flag and value taken together, none lost to a late arrival.
#include <gtest/gtest.h>

#include "shell/sync.h"
#include "shell/timing.h"

namespace {

class SyncHandOver : public testing::Test {
protected:
    void SetUp() override { drop_sync(); }
    void TearDown() override { drop_sync(); }
};

TEST_F(SyncHandOver, NothingWaitsUntilASyncArrives) {
    EXPECT_FALSE(sync_waiting());
    EXPECT_FALSE(take_sync().arrived);
}

TEST_F(SyncHandOver, ATakeGetsTheValueOnceAndLeavesNothingWaiting) {
    // Value 0 is a sync like any other: the flag, not the value, says one came.
    for (const uint8_t value : {uint8_t{0x00}, uint8_t{0x42}, uint8_t{0xFF}}) {
        deliver_sync(value);
        EXPECT_TRUE(sync_waiting());
        const Sync taken = take_sync();
        EXPECT_TRUE(taken.arrived);
        EXPECT_EQ(taken.value, value);
        EXPECT_FALSE(sync_waiting());
        EXPECT_FALSE(take_sync().arrived) << "taken twice: " << int{value};
    }
}

// The frame a part draws: it takes the waiting sync, and while it acts on
// it the player thread delivers the next one. That sync arrives after the
// read, where a separate "clear the flag" store would have wiped it out; it
// must still be there for the next frame.
TEST_F(SyncHandOver, ASyncArrivingAfterTheTakeWaitsForTheNextFrame) {
    sync_callback(0xB1, 3, 0);
    const Sync first_frame = take_sync();
    sync_callback(0xB2, 3, 4);  // between the part's read and the end of its frame
    const Sync second_frame = take_sync();
    EXPECT_TRUE(first_frame.arrived);
    EXPECT_EQ(first_frame.value, 0xB1);
    EXPECT_TRUE(second_frame.arrived) << "the later sync was lost";
    EXPECT_EQ(second_frame.value, 0xB2);
    EXPECT_FALSE(take_sync().arrived);
}

TEST_F(SyncHandOver, SeveralSyncsBeforeATakeAreOneEventWithTheLastValue) {
    sync_callback(0x01, 0, 0);
    sync_callback(0x02, 0, 1);
    sync_callback(0x03, 0, 2);
    const Sync taken = take_sync();
    EXPECT_TRUE(taken.arrived);
    EXPECT_EQ(taken.value, 0x03);
    EXPECT_FALSE(take_sync().arrived);
}

TEST_F(SyncHandOver, DropForgetsAWaitingSync) {
    deliver_sync(0x05);
    drop_sync();
    EXPECT_FALSE(sync_waiting());
    EXPECT_FALSE(take_sync().arrived);
}

}  // namespace
