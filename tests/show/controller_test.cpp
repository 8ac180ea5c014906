// The seekable show against the plain one, on the offline clock and the real
// data files: the plain show runs once in this process (its frames hashed,
// its sound kept), then the controller is seeked, stepped, looped and
// replayed, and every frame it shows must be the plain show's frame of that
// number, drawn at the same tick and song position, with the same sound
// from there on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/sound/offline_audio.h"
#include "platform/video/ptc.h"
#include "shell/data_files.h"
#include "shell/globals.h"
#include "shell/random.h"
#include "show/background.h"
#include "show/controller.h"
#include "show/sequence.h"
#include "show/start_point.h"

namespace {

struct ShownFrame {
    uint64_t hash;
    uint32_t ticks;
    uint32_t position;
};

uint64_t hash_screen(const uint16_t* pixels) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(pixels), screen_pixels * sizeof *pixels));
}

// The plain show, as zandrik-capture sees it: each frame with the timing
// globals after its wait, and all of its sound.
struct PlainShow {
    std::vector<ShownFrame> frames;
    std::vector<int16_t> audio;  // interleaved stereo
};

PlainShow& plain_show() {
    static PlainShow* show = [] {
        auto* plain = new PlainShow;
        console::set_output([](std::string_view) {});
        sound::OfflineSettings settings = sound::offline_settings();
        settings.audio_sink = [plain](const int16_t* samples, std::size_t frames) {
            plain->audio.insert(plain->audio.end(), samples, samples + frames * 2);
        };
        sound::set_offline_settings(settings);
        video::set_frame_sink([plain](const uint16_t* pixels) {
            plain->frames.push_back({hash_screen(pixels), frame_ticks.load(), music_position.load()});
        });
        char name[] = "zandrik";
        char* argv[] = {name, nullptr};
        EXPECT_EQ(demo_main(1, argv), 0);
        video::set_frame_sink(nullptr);
        return plain;
    }();
    return *show;
}

class SeekableShow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plain_show();
        // The controller loads the parts as the plain show did, from the generator's first value.
        zandrik::reset_random_for_tests();
        show = new viewer::ShowController;
        // Opened a step at a time, as the web page opens it (the background
        // test below opens it in one call): every frame here checks the steps.
        viewer::ShowOpening opening{data_file_path("ZANDRIK.XM"), sound::offline_settings().sample_rate};
        do {
            opening_steps.push_back(viewer::opening_step_name(opening.next));
            if (viewer::opening_reads_module_only(opening)) opening_steps.back() += " (the module alone)";
        } while (viewer::open_show_step(*show, opening));
        opening_steps_left = viewer::open_show_step(*show, opening) || opening.next != viewer::opening_step_count;
    }
    static void TearDownTestSuite() {
        viewer::close_show(*show);
        delete show;
        show = nullptr;
    }
    void SetUp() override { viewer::loop_part(*show, false); }

    // The frame on screen is the plain show's frame of that number, and the
    // sound from there on is the plain show's.
    static void expect_plain_frame(const char* what, std::size_t sound_frames = 0) {
        const PlainShow& plain = plain_show();
        const int64_t frame = viewer::shown_frame(*show);
        ASSERT_GE(frame, 0) << what;
        ASSERT_LT(frame, static_cast<int64_t>(plain.frames.size())) << what;
        const ShownFrame& expected = plain.frames[static_cast<std::size_t>(frame)];
        EXPECT_EQ(hash_screen(show->view.screen.data()), expected.hash) << what << ": frame " << frame;
        EXPECT_EQ(frame_ticks.load(), expected.ticks) << what << ": frame " << frame;
        EXPECT_EQ(music_position.load(), expected.position) << what << ": frame " << frame;
        if (sound_frames == 0) return;
        const uint64_t first = viewer::sound_sample_at(*show, static_cast<uint64_t>(frame));
        const std::size_t available = plain.audio.size() / 2 - static_cast<std::size_t>(first);
        const std::size_t n = std::min(sound_frames, available);
        std::vector<int16_t> heard(n * 2);
        ASSERT_EQ(viewer::copy_sound(*show, first, n, heard.data()), n) << what;
        EXPECT_TRUE(std::equal(heard.begin(), heard.end(), plain.audio.begin() + static_cast<std::ptrdiff_t>(first * 2)))
            << what << ": the sound from frame " << frame;
    }

    static viewer::ShowController* show;
    static std::vector<std::string> opening_steps;  // the steps as they ran
    static bool opening_steps_left;                 // a step ran after the last
};

viewer::ShowController* SeekableShow::show = nullptr;
std::vector<std::string> SeekableShow::opening_steps;
bool SeekableShow::opening_steps_left = false;

// The song's steps first (they read the module alone), then the parts' in
// the plain show's order, each once; after the last, no step runs.
TEST_F(SeekableShow, OpensInStepsInThePlainShowsOrder) {
    EXPECT_EQ(opening_steps, (std::vector<std::string>{"song (the module alone)", "render (the module alone)", "opening",
                                                       "scene3d", "pictures", "flares", "light", "fog", "shades"}));
    EXPECT_FALSE(opening_steps_left);
}

constexpr std::size_t sound_check_frames = 48000;  // a second of sound after each seek

// The whole show played through, frame by frame: every frame, the show's
// length, and all of its sound.
TEST_F(SeekableShow, PlaysTheWholeShowAsThePlainShowDoes) {
    const PlainShow& plain = plain_show();
    viewer::replay(*show);
    expect_plain_frame("first frame");
    int64_t mismatches = 0;
    while (viewer::step_forward(*show)) {
        const ShownFrame& expected = plain.frames.at(static_cast<std::size_t>(viewer::shown_frame(*show)));
        if (hash_screen(show->view.screen.data()) != expected.hash || frame_ticks != expected.ticks ||
            music_position != expected.position) {
            if (++mismatches < 5) ADD_FAILURE() << "frame " << viewer::shown_frame(*show) << " differs";
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(show->show_frames, static_cast<int64_t>(plain.frames.size()));
    EXPECT_EQ(viewer::shown_part(*show), viewer::part_count - 1);

    std::vector<int16_t> heard(plain.audio.size());
    ASSERT_EQ(viewer::copy_sound(*show, 0, heard.size() / 2, heard.data()), heard.size() / 2);
    EXPECT_TRUE(heard == plain.audio) << "the whole song as the plain show plays it";

    // A checkpoint at every part start, and none more than two seconds from the next.
    for (int part = 0; part < viewer::part_count; ++part) {
        const int64_t start = show->part_start[part];
        EXPECT_TRUE(std::any_of(show->checkpoints.begin(), show->checkpoints.end(),
                                [start](const viewer::Checkpoint& c) { return static_cast<int64_t>(c.frame) == start; }))
            << viewer::show_parts[part]->name;
    }
    for (std::size_t i = 1; i < show->checkpoints.size(); ++i)
        EXPECT_LE(show->checkpoints[i].frame - show->checkpoints[i - 1].frame, show->spacing);
}

// Moves the way a viewer makes them, each followed by the frame it shows.
struct Move {
    enum Kind { seek, step, part, replay } kind;
    int64_t value;
};

std::vector<Move> part_starts_both_ways() {
    std::vector<Move> moves;
    for (int part = 0; part < viewer::part_count; ++part) moves.push_back({Move::part, part});
    for (int part = viewer::part_count - 1; part >= 0; --part) moves.push_back({Move::part, part});
    return moves;
}

std::vector<Move> random_seeks() {
    std::mt19937 generator(2027);
    std::uniform_int_distribution<int64_t> frame(0, static_cast<int64_t>(plain_show().frames.size()) - 1);
    std::vector<Move> moves;
    for (int i = 0; i < 200; ++i) moves.push_back({Move::seek, frame(generator)});
    return moves;
}

// Single steps on both sides of every part's first frame, and of a checkpoint.
std::vector<Move> steps_across_boundaries() {
    std::vector<Move> moves;
    for (int part = 1; part < viewer::part_count; ++part) {
        moves.push_back({Move::part, part});
        for (int64_t delta : {-1, -1, 1, 1, 1, -1, -1, -1, 1}) moves.push_back({Move::step, delta});
    }
    moves.push_back({Move::seek, static_cast<int64_t>(3 * viewer::default_checkpoint_spacing) + 1});
    for (int64_t delta : {-1, -1, -1, 1, 1, 1, 1}) moves.push_back({Move::step, delta});
    return moves;
}

std::vector<Move> after_the_end() {
    return {{Move::seek, 1 << 30}, {Move::step, 1}, {Move::step, -1}, {Move::replay, 0}, {Move::step, 1},
            {Move::seek, static_cast<int64_t>(plain_show().frames.size()) - 1}, {Move::part, 0}};
}

TEST_F(SeekableShow, EveryMoveShowsThePlainShowsFrameAndSound) {
    const struct {
        const char* name;
        std::vector<Move> moves;
    } cases[] = {
        {"part starts, forwards then backwards", part_starts_both_ways()},
        {"200 random seeks", random_seeks()},
        {"single steps across part starts and checkpoints", steps_across_boundaries()},
        {"past the end and back", after_the_end()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Move& move : c.moves) {
            switch (move.kind) {
                case Move::seek: viewer::seek(*show, move.value); break;
                case Move::step: viewer::step(*show, move.value); break;
                case Move::part:
                    viewer::seek_part(*show, static_cast<int>(move.value));
                    EXPECT_EQ(viewer::shown_part(*show), move.value);
                    EXPECT_EQ(viewer::shown_frame(*show), show->part_start[move.value]);
                    break;
                case Move::replay:
                    viewer::replay(*show);
                    EXPECT_EQ(viewer::shown_frame(*show), 0);
                    break;
            }
            expect_plain_frame("after a move", sound_check_frames);
            if (HasFailure()) return;
        }
    }
}

// With the loop on, the frame after a part's last is its first, and every
// pass shows the same frames; the part after it is never reached.
TEST_F(SeekableShow, ALoopedPartReplaysItsFrames) {
    for (int part : {1, 3, 6}) {
        SCOPED_TRACE(viewer::show_parts[part]->name);
        if (part + 1 < viewer::part_count) viewer::seek_part(*show, part + 1);  // where the part ends
        viewer::seek_part(*show, part);
        const int64_t first = viewer::shown_frame(*show);
        viewer::loop_part(*show, true);
        std::vector<int64_t> shown{first};
        for (int pass = 0; pass < 2; ++pass) {
            do {
                ASSERT_TRUE(viewer::step_forward(*show));
                expect_plain_frame("looping");
                shown.push_back(viewer::shown_frame(*show));
            } while (viewer::shown_frame(*show) != first);
        }
        viewer::loop_part(*show, false);
        const std::size_t pass_length = shown.size() / 2;
        ASSERT_EQ(shown.size(), 2 * pass_length + 1);
        for (std::size_t i = 0; i < pass_length; ++i) {
            EXPECT_EQ(shown[i], first + static_cast<int64_t>(i));
            EXPECT_EQ(shown[i + pass_length], shown[i]);
        }
        if (part + 1 < viewer::part_count) {
            EXPECT_EQ(first + static_cast<int64_t>(pass_length), show->part_start[part + 1]);
        }
    }

    // A seek while looping loops the part it lands in: here shades, whose
    // last frame is followed by its first.
    viewer::seek_part(*show, 5);
    viewer::seek_part(*show, 2);
    viewer::loop_part(*show, true);
    viewer::seek(*show, show->part_start[5] - 2);
    ASSERT_TRUE(viewer::step_forward(*show));
    EXPECT_EQ(viewer::shown_frame(*show), show->part_start[5] - 1);
    ASSERT_TRUE(viewer::step_forward(*show));
    EXPECT_EQ(viewer::shown_frame(*show), show->part_start[4]);
    expect_plain_frame("the looped part's first frame again");
}

// ZANDRIK_START's three kinds of point and its refusals. A part's end
// position is the next part's start: the first frame drawn hearing it.
TEST_F(SeekableShow, StartPointsNameTheirFrames) {
    const struct {
        const char* text;
        int64_t frame;  // -1: refused
    } cases[] = {
        {"0:00", 0},      {"1:30", 90 * 70}, {"0:05.5", 385}, {"opening", 0}, {"scene3d", 5242},
        {"light", 18682}, {"0", 0},          {"11", 5242},     {"27", 13844},  {"31", 15994},
        {"36", 18682},    {"39", 20295},     {"40", -1},       {"5:00", -1},   {"1:3", -1},
        {"1:60", -1},     {"-1", -1},        {"", -1},         {"Fog", -1},    {"27x", -1},
        {"1:30:00", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        viewer::StartPoint point;
        std::string error;
        int64_t frame = -1;
        const bool found = viewer::parse_start_point(c.text, point, error) &&
                           viewer::find_start_frame(*show, point, frame, error);
        if (c.frame < 0) {
            EXPECT_FALSE(found);
            EXPECT_TRUE(error.starts_with("ZANDRIK_START")) << error;
            continue;
        }
        ASSERT_TRUE(found) << error;
        EXPECT_EQ(frame, c.frame);
        viewer::seek(*show, frame);
        expect_plain_frame("at the start point", sound_check_frames);
    }
    // The part names agree with the start points of the positions they end on.
    viewer::StartPoint fog, position;
    std::string error;
    int64_t fog_frame = -1, position_frame = -2;
    ASSERT_TRUE(viewer::parse_start_point("fog", fog, error) && viewer::find_start_frame(*show, fog, fog_frame, error));
    ASSERT_TRUE(viewer::parse_start_point("31", position, error) &&
                viewer::find_start_frame(*show, position, position_frame, error));
    EXPECT_EQ(fog_frame, position_frame);
}

// Replay after the show has ended: the first run's frames again.
TEST_F(SeekableShow, ReplayAfterTheEndShowsTheFirstRunAgain) {
    viewer::seek(*show, static_cast<int64_t>(plain_show().frames.size()) - 2);
    EXPECT_TRUE(viewer::step_forward(*show));
    EXPECT_FALSE(viewer::step_forward(*show)) << "the show is over";
    expect_plain_frame("the last frame");
    viewer::replay(*show);
    for (int i = 0; i < 3000; ++i) {
        expect_plain_frame("replayed", i == 0 ? sound_check_frames : 0);
        if (HasFailure()) return;
        ASSERT_TRUE(viewer::step_forward(*show));
    }
}

// The checkpoint worker's slices run its own run of the show between the
// view's frames and leave the view as it was: screen, timing globals, the
// waiting sync, the part's state.
TEST_F(SeekableShow, WorkAheadLeavesTheViewAsItWas) {
    viewer::seek(*show, 5000);
    for (int i = 0; i < 400; ++i) {
        viewer::work_ahead(*show, 7);
        ASSERT_TRUE(viewer::step_forward(*show));
        expect_plain_frame("between slices");
        if (HasFailure()) return;
    }
}

// The same on threads: the song and the checkpoints (every second here) in
// the background while the view plays and seeks under the lock; then every
// checkpoint is right.
TEST(SeekableShowInTheBackground, ThreadsTakeTheSameCheckpoints) {
    const PlainShow& plain = plain_show();
    zandrik::reset_random_for_tests();
    auto show = std::make_unique<viewer::ShowController>();
    show->spacing = 70;  // and at a second spacing
    viewer::open_show(*show, data_file_path("ZANDRIK.XM").c_str(), sound::offline_settings().sample_rate);
    viewer::BackgroundWork work;
    viewer::start_background_work(*show, work);
    for (int i = 0; i < 2000; ++i) {
        std::lock_guard hold(show->lock);
        if (i % 500 == 250) viewer::seek(*show, i * 5);
        viewer::step_forward(*show);
        const ShownFrame& expected = plain.frames[static_cast<std::size_t>(viewer::shown_frame(*show))];
        ASSERT_EQ(hash_screen(show->view.screen.data()), expected.hash) << "frame " << viewer::shown_frame(*show);
    }
    while (true) {
        {
            std::lock_guard hold(show->lock);
            if (show->ahead_done && show->song.complete()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    viewer::stop_background_work(work);
    EXPECT_EQ(show->show_frames, static_cast<int64_t>(plain.frames.size()));
    // Each checkpoint, restored, draws the plain show's frame.
    for (const viewer::Checkpoint& checkpoint : show->checkpoints) {
        viewer::seek(*show, static_cast<int64_t>(checkpoint.frame));
        const ShownFrame& expected = plain.frames[checkpoint.frame];
        ASSERT_EQ(hash_screen(show->view.screen.data()), expected.hash) << "checkpoint at frame " << checkpoint.frame;
    }
    viewer::close_show(*show);
}

}  // namespace
