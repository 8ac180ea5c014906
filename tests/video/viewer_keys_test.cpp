// The window's player keys typed into the live show (Xvfb, xdotool's XTEST
// key events, the sound on a PulseAudio null sink, the on-screen text off so
// that the window shows the show's frames alone): Space holds an offline
// frame on screen, Right while paused shows the frame 350 ticks on, `.` the
// next tick's, Page Down the next part's first frame, and Space again plays
// on at the show's pace of 70 frames a second. The offline frames are the
// seekable show's, drawn here once on the offline clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/video/frame_hash.h"
#include "show/controller.h"
#include "tests/support/program_runner.h"
#include "tests/support/sound_server.h"
#include "tests/support/x_display.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string window_title = "Quillane's hypedemo";
// Started here, in the opening part, the pause and the step of 350 ticks
// stay within it, so that Page Down goes to the second part; and the show
// moves at nearly every tick from here (a frame the same as the next cannot
// tell a step).
const std::string start_time = "0:17";
constexpr int64_t start_frame = 17 * 70;

// The offline show's frames from the first to a few seconds into the
// second part, with each part's first frame.
struct OfflineFrames {
    std::vector<uint64_t> hashes;
    std::multimap<uint64_t, int64_t> frames_of;
    int64_t second_part = -1;

    // The frames with this hash from `first` to `last`.
    std::vector<int64_t> with(uint64_t hash, int64_t first, int64_t last) const {
        std::vector<int64_t> frames;
        const auto [from, to] = frames_of.equal_range(hash);
        for (auto it = from; it != to; ++it)
            if (it->second >= first && it->second <= last) frames.push_back(it->second);
        return frames;
    }
    // The frame with this hash nearest `expected`; -1 when none is.
    int64_t nearest(uint64_t hash, double expected) const {
        int64_t best = -1;
        const auto [from, to] = frames_of.equal_range(hash);
        for (auto it = from; it != to; ++it)
            if (best < 0 || std::abs(it->second - expected) < std::abs(best - expected)) best = it->second;
        return best;
    }
    uint64_t at(int64_t frame) const {
        return frame >= 0 && frame < static_cast<int64_t>(hashes.size()) ? hashes[frame] : 0;
    }
};

const OfflineFrames& offline_frames() {
    static const OfflineFrames* const made = [] {
        auto* o = new OfflineFrames;
        auto* show = new viewer::ShowController;
        viewer::open_show(*show, (std::string(ZANDRIK_BIN_DIR) + "/ZANDRIK.XM").c_str(), 44100);
        while (viewer::step_forward(*show)) {
            o->hashes.push_back(frame_hash(show->view.screen.data()));
            o->frames_of.emplace(o->hashes.back(), static_cast<int64_t>(o->hashes.size()) - 1);
            if (show->part_start[1] >= 0 && viewer::shown_frame(*show) > show->part_start[1] + 10 * 70) break;
        }
        o->second_part = show->part_start[1];
        viewer::close_show(*show);
        delete show;
        return o;
    }();
    return *made;
}

TEST(ViewerKeys, PauseStepsAndSeeksShowOfflineFramesAndPlayGoesOnAtTheShowsPace) {
    if (!program_test::program_available("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    if (!program_test::program_available("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string missing = program_test::SoundServer::missing_programs(program_test::ServerKind::pulseaudio);
    if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing;
    program_test::XDisplay x(1024, 768);
    if (!x.running()) GTEST_SKIP() << "Xvfb is not installed";
    program_test::SoundServer sound;
    ASSERT_TRUE(sound.running());
    const OfflineFrames& offline = offline_frames();
    ASSERT_GT(offline.second_part, start_frame + 1000) << "the start no longer leaves room in the first part";

    program_test::TempDir dir;
    program_test::install(dir, "zandrik", program_test::data_files);
    program_test::Command launch;
    launch.program = dir.file("zandrik");
    launch.time_limit_ms = 90000;
    launch.environment.set = sound.environment();
    launch.environment.set.insert(launch.environment.set.end(),
                                  {{"DISPLAY", x.name()},
                                   {"SDL_VIDEODRIVER", "x11"},
                                   {"ZANDRIK_SCALING", "blocks"},
                                   {"ZANDRIK_OSD", "0"},
                                   {"ZANDRIK_START", start_time},
                                   {"ASAN_OPTIONS", "detect_leaks=0"}});  // SDL's X11 video leaves allocations at exit
    launch.environment.unset = {"WAYLAND_DISPLAY"};
    program_test::Running running(launch, "x");
    const std::string window = x.window(window_title);
    ASSERT_NE(window, "") << "the window did not show\n" << running.err_so_far();
    ASSERT_TRUE(sound.wait_for_playback(20000)) << "no sound reached the server";
    int rect[4];
    ASSERT_TRUE(x.window_rect(window_title, rect));
    const std::string grab_file = dir.file("screen.rgb");
    const auto grab = [&] {
        const std::vector<uint16_t> frame = x.grab_frame(rect, grab_file);
        return frame.empty() ? uint64_t{0} : frame_hash(frame.data());
    };
    // A key, then a moment for the window to show what it did.
    const auto press = [&](const char* key) {
        EXPECT_TRUE(x.press(window, key)) << key;
        std::this_thread::sleep_for(400ms);
    };
    // The picture after a key that moves the show: a jump the checkpoints do
    // not reach yet waits for them (seconds in a sanitizer build, whose
    // checkpoints' thread runs slowly), so the picture is grabbed until it
    // is no longer `before`.
    const auto grab_moved = [&](uint64_t before) {
        uint64_t now = grab();
        for (int tries = 0; now == before && tries < 100; ++tries) {
            std::this_thread::sleep_for(100ms);
            now = grab();
        }
        return now;
    };
    // A start in the middle of the show takes a moment to run at its pace
    // (a sound server that has just started holds a new stream back, for
    // seconds in a sanitizer build, and its first reports come in steps):
    // until the picture moves, then long enough for the steps to pass.
    const uint64_t first_picture = grab();
    for (int tries = 0; grab() == first_picture && tries < 200; ++tries) std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(3s);

    press("space");
    const uint64_t paused = grab();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(grab(), paused) << "the picture moved while paused";
    // The frame held: of those with this picture in the seconds after the
    // start, the one that Right takes 350 ticks on.
    const std::vector<int64_t> could_be = offline.with(paused, start_frame, start_frame + 10 * 70);
    ASSERT_FALSE(could_be.empty()) << "the paused picture is not an offline frame of the seconds after the start";
    press("Right");
    const uint64_t on = grab_moved(paused);
    int64_t held = -1;
    for (int64_t f : could_be)
        if (offline.at(f + 350) == on) held = f;
    ASSERT_GE(held, 0) << "Right while paused is not the frame 350 ticks on from any frame of the paused picture, "
                       << "first " << could_be.front();
    press("period");
    EXPECT_EQ(grab_moved(on), offline.at(held + 351)) << "'.' is not the next tick's frame";
    EXPECT_NE(offline.at(held + 351), on) << "the step is not told apart here: a start with motion is needed";
    press("Next");
    EXPECT_EQ(grab_moved(offline.at(held + 351)), offline.at(offline.second_part))
        << "Page Down is not the second part's first frame";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(grab(), offline.at(offline.second_part)) << "the show moved on while paused";

    // Playing again: two pictures some seconds apart, each an offline frame,
    // as many frames apart as 70 a second of the wall clock makes.
    press("space");
    const auto first_asked = Clock::now();
    const uint64_t first = grab();
    const auto first_taken = Clock::now();
    std::this_thread::sleep_for(3s);
    const auto second_asked = Clock::now();
    const uint64_t second = grab();
    const auto second_taken = Clock::now();
    const double seconds = std::chrono::duration<double>((second_asked - first_asked) + (second_taken - first_taken)).count() / 2;
    const int64_t from = offline.nearest(first, offline.second_part + 0.5 * 70);
    ASSERT_GE(from, offline.second_part) << "no offline frame of the second part after Space";
    const int64_t to = offline.nearest(second, from + seconds * 70);
    ASSERT_GE(to, from) << "the picture after playing on is not an offline frame";
    EXPECT_NEAR((to - from) / seconds, 70, 7) << "frames " << from << " to " << to << " in " << seconds << " s";

    EXPECT_TRUE(x.press(window, "Escape"));
    const program_test::Result outcome = running.finish();
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.exit_code, 1) << "Escape ends the show as it always has\n" << outcome.err;
}

}  // namespace
