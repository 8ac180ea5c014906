// The display layer: where the picture goes in the window, what the keyboard
// hook hears from window events and which keys the window keeps, the
// pictures it saves, and the offline display handing frames on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/video/frame_image.h"
#include "platform/video/ptc.h"
#include "platform/video/window_events.h"
#include "platform/video/window_layout.h"

namespace {

// Most tests here walk a table of inputs and expected results through functions that keep no state
// between the cases: window size to picture rectangle, SDL event to key, RGB565 frame to RGB
// image. The key tests build their events by hand, so they need no window and no real keyboard.
// The last group opens a PTC display, draws through a Surface and watches what reaches the frame
// sink. That sink is shared by the whole process, so the fixture clears it after each test.
struct FitCase {
    int output_width, output_height;
    video::Viewport expected;
};

TEST(Fit43, PlacesThePictureAtFourToThree) {
    // The side that limits the picture is kept and the other follows from it: at 1920x1080 the
    // height gives 1080 * 4 / 3 = 1440 columns, and the 480 left over split into 240 on each side.
    // In 1001x750 the one spare column halves to 0, so the picture starts at the left edge.
    const FitCase cases[] = {
        {960, 720, {0, 0, 960, 720}},       // the default window: filled
        {1920, 1080, {240, 0, 1440, 1080}}, // wide: bars left and right
        {800, 800, {0, 100, 800, 600}},     // tall: bars top and bottom
        {1001, 750, {0, 0, 1000, 750}},     // one column too many: width rounded, left-aligned
        {3, 2, {0, 0, 3, 2}},               // 4:3 of 2 lines rounds to 3 columns
        {0, 720, {0, 0, 0, 0}},             // a window with no area shows nothing
    };
    for (const FitCase& c : cases) {
        const video::Viewport v = video::fit_4_3(c.output_width, c.output_height);
        SCOPED_TRACE(testing::Message() << c.output_width << "x" << c.output_height);
        EXPECT_EQ(v.x, c.expected.x);
        EXPECT_EQ(v.y, c.expected.y);
        EXPECT_EQ(v.width, c.expected.width);
        EXPECT_EQ(v.height, c.expected.height);
    }
}

// Over every window size up to 400x400: the picture stays inside, is centred
// within a pixel, touches two opposite sides, and is never stretched out of
// 4:3 by more than rounding to whole pixels.
TEST(Fit43, NeverLeavesTheWindowOrFourToThree) {
    for (int w = 1; w <= 400; ++w) {
        for (int h = 1; h <= 400; ++h) {
            const video::Viewport v = video::fit_4_3(w, h);
            ASSERT_GE(v.x, 0);
            ASSERT_GE(v.y, 0);
            ASSERT_LE(v.x + v.width, w);
            ASSERT_LE(v.y + v.height, h);
            // This is the left margin minus the right one, since the right margin is w - x -
            // width. An odd remainder cannot be split evenly, so a difference of one pixel is
            // allowed: 1001x750 gives 0 + 1000 - 1001 = -1.
            ASSERT_LE(std::abs(2 * v.x + v.width - w), 1) << w << "x" << h;
            ASSERT_LE(std::abs(2 * v.y + v.height - h), 1) << w << "x" << h;
            ASSERT_TRUE(v.width == w || v.height == h) << w << "x" << h;
            // 3 * width = 4 * height, up to the rounding of one side to whole pixels.
            ASSERT_LE(std::abs(3 * v.width - 4 * v.height), 2) << w << "x" << h;
        }
    }
}

// The same arithmetic at 8:5, once for each limiting side: 1080 * 8 / 5 = 1728 leaves 192 columns,
// 96 a side, and 1600 * 5 / 8 = 1000 leaves 600 lines, 300 above and below.
TEST(Fit43, OtherAspectsFitTheSameWay) {
    const video::Viewport square = video::fit_aspect(1920, 1080, 8, 5);
    EXPECT_EQ(square.x, 96);
    EXPECT_EQ(square.width, 1728);
    EXPECT_EQ(square.height, 1080);
    const video::Viewport tall = video::fit_aspect(1600, 1600, 8, 5);
    EXPECT_EQ(tall.y, 300);
    EXPECT_EQ(tall.height, 1000);
}

// Whole blocks: as many rows per source line as the height allows, the
// columns nearest to 1.2 times fewer; the width gives way when tighter.
TEST(WholeBlocks, AsTallAsFitsAndNearFourToThree) {
    // For 1920x1080, 1080 / 200 allows 5 rows, and 5 / 1.2 is nearest to 4 columns, so the picture
    // is 1280x1000 with margins of 320 and 40. For 700x1200 the height would allow 6 rows and 5
    // columns, but only 2 columns fit in 700, and 2 * 1.2 = 2.4 brings the rows down to 2.
    const struct {
        int width, height;
        video::BlockScale blocks;
        video::Viewport place;
    } cases[] = {
        {1600, 1200, {5, 6}, {0, 0, 1600, 1200}},     // exact 4:3
        {1920, 1080, {4, 5}, {320, 40, 1280, 1000}},  // full HD: 1.25 tall blocks
        {2560, 1440, {6, 7}, {320, 20, 1920, 1400}},
        {3840, 2160, {8, 10}, {640, 80, 2560, 2000}},  // 1.25 is nearer to 1.2 than 9 columns' 1.11
        {960, 800, {3, 4}, {0, 0, 960, 800}},
        {960, 720, {3, 3}, {0, 60, 960, 600}},        // 3 rows: square pixels beat 2 columns' 1.5
        {700, 1200, {2, 2}, {30, 400, 640, 400}},     // the width is tighter: the rows follow it
        {320, 200, {1, 1}, {0, 0, 320, 200}},
        {300, 200, {0, 0}, {16, 0, 267, 200}},        // smaller than the mode: the 4:3 fit, shrunk
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // A scale of 0 by 0 means that not even one block per pixel fits. The viewport then falls
        // back to the plain 4:3 fit, so a caller must not multiply the mode's size by the scale
        // without checking for it.
        const video::BlockScale blocks = video::whole_block_scale(c.width, c.height);
        EXPECT_EQ(blocks.columns, c.blocks.columns);
        EXPECT_EQ(blocks.rows, c.blocks.rows);
        const video::Viewport v = video::whole_block_viewport(c.width, c.height);
        EXPECT_EQ(v.x, c.place.x);
        EXPECT_EQ(v.y, c.place.y);
        EXPECT_EQ(v.width, c.place.width);
        EXPECT_EQ(v.height, c.place.height);
    }
}

TEST(WholeBlocks, DefaultWindowLeavesRoomForTheFrame) {
    // The height kept back for the frame can cost a whole row per block: 1050 lines would hold 5
    // rows, 1000 lines, yet 4 are expected, 800 lines, with 3 columns making 960. The last case
    // holds the lower limit of 320x200 even though the usable area is narrower than that.
    const struct {
        int usable_width, usable_height;
        video::WindowSize expected;
    } cases[] = {
        {1920, 1050, {960, 800}},    // a full-HD desktop with a panel
        {2560, 1400, {1600, 1200}},  // room for the exact 5x6 blocks
        {1024, 768, {960, 600}},
        {300, 200, {320, 200}},      // never smaller than the mode
    };
    for (const auto& c : cases) {
        const video::WindowSize size = video::default_window_size(c.usable_width, c.usable_height);
        EXPECT_EQ(size.width, c.expected.width) << c.usable_width << "x" << c.usable_height;
        EXPECT_EQ(size.height, c.expected.height) << c.usable_width << "x" << c.usable_height;
    }
}

// Sharp 4:3: the exact 4:3 rectangle (within 0.5 %, the rounding of one
// side), and a whole pre-scale factor that covers it both ways, so the
// linear step only shrinks.
TEST(Sharp43, ExactFourToThreeFromAPreScaleThatCoversIt) {
    // The factor is the larger of width / 320 and height / 200, rounded up. In these cases the
    // height decides: 1920x1080 holds a 1440x1080 picture, which needs 4.5 across and 5.4 down,
    // hence 6.
    const struct {
        int width, height, prescale;
    } cases[] = {{1024, 768, 4}, {1280, 1024, 5}, {1920, 1080, 6}, {3840, 2160, 11}, {939, 704, 4}, {200, 150, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const video::Placement place = video::place_picture(c.width, c.height, video::Scaling::sharp_4_3);
        const video::Viewport& v = place.picture;
        // The quotient is exactly 1 at 4:3. For 939x704 it is 2817 / 2816, well within the
        // tolerance.
        EXPECT_NEAR(v.width * 3.0 / (v.height * 4.0), 1.0, 0.005);
        EXPECT_TRUE(v.width == c.width || v.height == c.height) << "the largest that fits";
        EXPECT_EQ(place.prescale, c.prescale);
        EXPECT_GE(video::mode_width * place.prescale, v.width);
        EXPECT_GE(video::mode_height * place.prescale, v.height);
    }
    const video::Placement blocks = video::place_picture(1024, 768, video::Scaling::whole_blocks);
    EXPECT_EQ(blocks.picture.width, 960);
    EXPECT_EQ(blocks.picture.height, 600);
    // A factor of 0 stands for no pre-scale step. Whole blocks give it for a picture that does
    // show, and the window without width below gives it too, so 0 alone does not tell that nothing
    // is drawn.
    EXPECT_EQ(blocks.prescale, 0);
    EXPECT_EQ(video::place_picture(0, 768, video::Scaling::sharp_4_3).prescale, 0);
}

TEST(Sharp43, DefaultWindowIsTheLargestFourToThreeThatLeavesRoom) {
    const video::WindowSize size = video::default_window_size(1024, 768, video::Scaling::sharp_4_3);
    // 64 lines stay free for the frame, which leaves 704, and 704 * 4 / 3 rounds to 939 columns.
    // This is the 939x704 window of the table above, where the picture fills it completely.
    EXPECT_EQ(size.height, 768 - 64);
    EXPECT_NEAR(size.width * 3.0 / (size.height * 4.0), 1.0, 0.005);
    const video::WindowSize blocks = video::default_window_size(1024, 768, video::Scaling::whole_blocks);
    EXPECT_EQ(blocks.width, 960);
    EXPECT_EQ(blocks.height, 600);
}

// Sets the scancode, the key's place on the keyboard, and leaves the key symbol alone. It suits
// the functions that go by position; symbol_event below is its counterpart for those that go by
// meaning.
SDL_Event key_event(Uint32 type, SDL_Scancode key, Uint8 repeat = 0, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = key;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat;
    return event;
}

SDL_Event window_event(SDL_WindowEventID id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = id;
    return event;
}

TEST(WindowEvents, ReportPcScanCodesOfKeysGoingDownAndEscapeOnClose) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // A positive answer is the PC scan code, and -1 means that the event gives the hook nothing.
    // Print Screen gives 0, which is still different from -1. Held keys are reported again, as
    // Escape shows, and both ways of closing give 1, the code of Escape. Enter gives 28 alone but
    // -1 together with Alt.
    const struct {
        const char* what;
        SDL_Event event;
        int expected;
    } cases[] = {
        {"Escape down", key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE), 1},
        {"Escape held", key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, 1), 1},
        {"Escape up", key_event(SDL_KEYUP, SDL_SCANCODE_ESCAPE), -1},
        {"A down", key_event(SDL_KEYDOWN, SDL_SCANCODE_A), 30},
        {"Space down", key_event(SDL_KEYDOWN, SDL_SCANCODE_SPACE), 57},
        {"F1 down", key_event(SDL_KEYDOWN, SDL_SCANCODE_F1), 59},
        {"F9 down, not mapped", key_event(SDL_KEYDOWN, SDL_SCANCODE_F9), 67},
        {"Enter down", key_event(SDL_KEYDOWN, SDL_SCANCODE_RETURN), 28},
        {"Print Screen down, not mapped", key_event(SDL_KEYDOWN, SDL_SCANCODE_PRINTSCREEN), 0},
        {"F11: the window's", key_event(SDL_KEYDOWN, SDL_SCANCODE_F11), -1},
        {"F12: the window's", key_event(SDL_KEYDOWN, SDL_SCANCODE_F12), -1},
        {"F12 held: the window's", key_event(SDL_KEYDOWN, SDL_SCANCODE_F12, 1), -1},
        {"Alt+Enter: the window's", key_event(SDL_KEYDOWN, SDL_SCANCODE_RETURN, 0, KMOD_LALT), -1},
        {"window closed", window_event(SDL_WINDOWEVENT_CLOSE), 1},
        {"application quit", quit, 1},
        {"window resized", window_event(SDL_WINDOWEVENT_RESIZED), -1},
        {"mouse moved", motion, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(video::scan_code_for_event(c.event), c.expected) << c.what;
}

TEST(WindowEvents, WindowKeysActOnceWhenTheyGoDown) {
    // These cases mirror the table above: what is an action here must give -1 there, or one key
    // press would act twice. A held F12 gives none here and -1 there, so its repeats do nothing at
    // all. Either Alt key counts, with either Enter.
    const struct {
        const char* what;
        SDL_Event event;
        video::WindowKey expected;
    } cases[] = {
        {"F11", key_event(SDL_KEYDOWN, SDL_SCANCODE_F11), video::WindowKey::toggle_fullscreen},
        {"Alt+Enter", key_event(SDL_KEYDOWN, SDL_SCANCODE_RETURN, 0, KMOD_RALT), video::WindowKey::toggle_fullscreen},
        {"Alt+keypad Enter", key_event(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, 0, KMOD_LALT),
         video::WindowKey::toggle_fullscreen},
        {"Enter alone", key_event(SDL_KEYDOWN, SDL_SCANCODE_RETURN), video::WindowKey::none},
        {"F12", key_event(SDL_KEYDOWN, SDL_SCANCODE_F12), video::WindowKey::screenshot},
        {"F12 held", key_event(SDL_KEYDOWN, SDL_SCANCODE_F12, 1), video::WindowKey::none},
        {"F11 up", key_event(SDL_KEYUP, SDL_SCANCODE_F11), video::WindowKey::none},
        {"Escape", key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE), video::WindowKey::none},
    };
    for (const auto& c : cases) EXPECT_EQ(video::window_key_for_event(c.event), c.expected) << c.what;
}

// Sets the key symbol, which follows the keyboard layout, and not the scancode. The type comes
// last with a default because only one case needs a key going up.
SDL_Event symbol_event(SDL_Keycode symbol, Uint8 repeat = 0, Uint16 mod = KMOD_NONE, Uint32 type = SDL_KEYDOWN) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = symbol;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat;
    return event;
}

TEST(WindowEvents, PlayerKeysByTheirMeaningMovesRepeatingWhileHeld) {
    using video::PlayerKey;
    // Repeats count for keys that move or change by steps, such as the arrows, period and minus.
    // They are dropped for switches such as Space and L, which would flip back and forth while
    // held, and for the digits. Shift turns an arrow into its smaller step.
    const struct {
        const char* what;
        SDL_Event event;
        PlayerKey expected;
        int digit;
    } cases[] = {
        {"Space", symbol_event(SDLK_SPACE), PlayerKey::pause, 0},
        {"Space held", symbol_event(SDLK_SPACE, 1), PlayerKey::none, 0},
        {"Space going up", symbol_event(SDLK_SPACE, 0, KMOD_NONE, SDL_KEYUP), PlayerKey::none, 0},
        {"Left", symbol_event(SDLK_LEFT), PlayerKey::back, 0},
        {"Right held", symbol_event(SDLK_RIGHT, 1), PlayerKey::forward, 0},
        {"Shift+Left", symbol_event(SDLK_LEFT, 0, KMOD_LSHIFT), PlayerKey::back_a_little, 0},
        {"Shift+Right held", symbol_event(SDLK_RIGHT, 1, KMOD_RSHIFT), PlayerKey::forward_a_little, 0},
        {"Page Up", symbol_event(SDLK_PAGEUP), PlayerKey::previous_part, 0},
        {"Page Down", symbol_event(SDLK_PAGEDOWN), PlayerKey::next_part, 0},
        {"comma", symbol_event(SDLK_COMMA), PlayerKey::tick_back, 0},
        {"period held", symbol_event(SDLK_PERIOD, 1), PlayerKey::tick_forward, 0},
        {"Home", symbol_event(SDLK_HOME), PlayerKey::start, 0},
        {"L", symbol_event(SDLK_l), PlayerKey::loop, 0},
        {"L held", symbol_event(SDLK_l, 1), PlayerKey::none, 0},
        {"M", symbol_event(SDLK_m), PlayerKey::mute, 0},
        {"plus (shifted equals)", symbol_event(SDLK_PLUS, 0, KMOD_LSHIFT), PlayerKey::louder, 0},
        {"equals, the plus key unshifted", symbol_event(SDLK_EQUALS), PlayerKey::louder, 0},
        {"keypad plus", symbol_event(SDLK_KP_PLUS), PlayerKey::louder, 0},
        {"minus", symbol_event(SDLK_MINUS), PlayerKey::quieter, 0},
        {"keypad minus held", symbol_event(SDLK_KP_MINUS, 1), PlayerKey::quieter, 0},
        {"0", symbol_event(SDLK_0), PlayerKey::fraction, 0},
        {"7", symbol_event(SDLK_7), PlayerKey::fraction, 7},
        {"9 held", symbol_event(SDLK_9, 1), PlayerKey::none, 0},
        {"Escape: not the player's", symbol_event(SDLK_ESCAPE), PlayerKey::none, 0},
        {"A", symbol_event(SDLK_a), PlayerKey::none, 0},
    };
    for (const auto& c : cases) {
        // Set afresh for each case, so a digit left by an earlier one cannot pass for this one's.
        int digit = 0;
        EXPECT_EQ(video::player_key_for_event(c.event, &digit), c.expected) << c.what;
        // The digit has a meaning only together with fraction; for other keys the test does not
        // say what the function leaves in it.
        if (c.expected == PlayerKey::fraction) {
            EXPECT_EQ(digit, c.digit) << c.what;
        }
    }
}

// A frame whose every pixel is a different colour from its neighbours, so
// any wrong source pixel shows.
std::vector<uint16_t> numbered_frame() {
    std::vector<uint16_t> frame(64000);
    // The multiplier is odd, so in 16 bits different indices below 65536 give different values.
    // All 64000 pixels therefore differ from each other, not just from their neighbours.
    for (int i = 0; i < 64000; ++i) frame[i] = static_cast<uint16_t>(i * 40503u);
    return frame;
}

// Widening keeps all the bits of a channel, so two different RGB565 values never become the same
// colour and a match proves which source pixel was used.
bool same_colour(const uint8_t* rgb, uint16_t pixel) {
    const video::Rgb c = video::widen_rgb565(pixel);
    return rgb[0] == c.r && rgb[1] == c.g && rgb[2] == c.b;
}

TEST(FrameImage, WidensEachChannelByRepeatingItsTopBits) {
    const video::Rgb white = video::widen_rgb565(0xFFFF), black = video::widen_rgb565(0);
    // Three bytes add up to 3 * 255 only when each is 255, so one sum checks all the channels.
    EXPECT_EQ(white.r + white.g + white.b, 3 * 255);
    EXPECT_EQ(black.r + black.g + black.b, 0);
    // Five bits become eight as 16 * 8 + 16 / 4 = 132, and six bits as 32 * 4 + 32 / 16 = 130.
    // Shifting alone would give 128 in each channel, and white would stop short of 255.
    const video::Rgb mid = video::widen_rgb565(0x8410);  // 16, 32, 16 of 31, 63, 31
    EXPECT_EQ(mid.r, 132);
    EXPECT_EQ(mid.g, 130);
    EXPECT_EQ(mid.b, 132);
}

// Nearest neighbour samples the source pixel under each output pixel's
// centre: whole ratios give equal blocks, others spread the extra pixels evenly.
TEST(FrameImage, ScalesNearestByThePixelCentres) {
    const std::vector<uint16_t> frame = numbered_frame();
    // One size for each kind of scaling: whole 5x6 blocks, a plain copy, uneven blocks, and
    // shrinking, where source pixels are skipped.
    const struct {
        int width, height;
    } sizes[] = {{1600, 1200}, {320, 200}, {1024, 768}, {160, 100}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const video::RgbImage image = video::scale_frame(frame.data(), size.width, size.height);
        ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(size.width) * size.height * 3);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                // This is (x + 0.5) * 320 / width kept in integers by doubling both parts. At
                // width 1600, x = 4 gives 2880 / 3200 = 0 and x = 5 gives 3520 / 3200 = 1, so
                // blocks are 5 wide. At width 160, x = 0 already gives 1, the centre of the first
                // two columns.
                const int sx = (2 * x + 1) * 320 / (2 * size.width), sy = (2 * y + 1) * 200 / (2 * size.height);
                ASSERT_TRUE(same_colour(image.at(x, y), frame[sy * 320 + sx])) << x << "," << y;
            }
    }
    // Drawn into a part of a larger picture, nothing outside it changes.
    video::RgbImage target(100, 100);
    video::draw_scaled(frame.data(), 320, 200, target, {10, 20, 32, 20});
    // Points just left, right and below the rectangle. The sum is 0 only when each byte is, which
    // relies on a new image starting out black.
    EXPECT_EQ(target.at(9, 20)[0] + target.at(42, 20)[1] + target.at(10, 40)[2], 0);
    EXPECT_TRUE(same_colour(target.at(10, 20), frame[5 * 320 + 5]));  // the centre of the first 10x10
    // The last pixel of the rectangle: 63 * 320 / 64 = 315 and 39 * 200 / 40 = 195. An error that
    // grows across the picture shows here and not in the first corner.
    EXPECT_TRUE(same_colour(target.at(41, 39), frame[195 * 320 + 315]));
}

class OfflineDisplay : public testing::Test {
protected:
    // The sinks below refer to local variables of the test body. Clearing the sink here, which
    // also happens after a failed ASSERT, keeps later updates from calling into variables that are
    // gone.
    void TearDown() override { video::set_frame_sink(nullptr); }
};

TEST_F(OfflineDisplay, UpdateHandsTheLockedMemoryToTheSink) {
    PTC display;
    ASSERT_TRUE(display.open(320, 200, ptc_format_class_16bit, -1, -1, -1));
    Surface surface(&display, 320, 200, ptc_format_rgb565, 1, -1, -1);

    std::vector<std::vector<uint16_t>> frames;
    // The sink has to copy the pixels: it is handed a pointer to memory that the next frame
    // overwrites. If it kept only the pointer, both stored frames would show the second one.
    video::set_frame_sink([&](const uint16_t* pixels) { frames.emplace_back(pixels, pixels + 64000); });

    auto* pixels = static_cast<uint16_t*>(surface.lock(1));
    ASSERT_NE(pixels, nullptr);
    for (int frame = 0; frame < 2; ++frame) {
        // Adding the frame number makes the two frames differ at every pixel, so a frame delivered
        // twice or too late is noticed.
        for (int i = 0; i < 64000; ++i) pixels[i] = static_cast<uint16_t>(i * 7 + frame);
        EXPECT_NE(surface.update(), 0);
        // The pointer stays valid across updates: the next frame goes into the same memory.
        EXPECT_EQ(surface.lock(1), pixels);
    }
    surface.unlock();

    ASSERT_EQ(frames.size(), 2u);
    // The first and last pixels show that the whole frame arrived: pixel 0 holds 0 and then 1, and
    // pixel 63999 holds 447993 cut to 16 bits, 54777, and then 54778.
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_EQ(frames[frame][0], frame);
        EXPECT_EQ(frames[frame][63999], static_cast<uint16_t>(63999 * 7 + frame));
    }
}

TEST_F(OfflineDisplay, ClosedDisplayFailsUpdateAndClosesTwiceQuietly) {
    PTC display;
    EXPECT_FALSE(display.is_open());
    // The surface is made before the display opens and is used again after open and after close.
    // Its update looks at the display's state at the time of the call, so it need not be made
    // anew.
    Surface early(&display, 320, 200, ptc_format_rgb565, 1, -1, -1);
    EXPECT_EQ(early.update(), 0);  // not open yet

    int frames = 0;
    video::set_frame_sink([&](const uint16_t*) { ++frames; });
    ASSERT_TRUE(display.open(320, 200, ptc_format_class_16bit, -1, -1, -1));
    EXPECT_NE(early.update(), 0);
    display.close();
    // Closing again must be harmless, since cleanup code may run after an explicit close.
    display.close();
    EXPECT_FALSE(display.is_open());
    EXPECT_EQ(early.update(), 0);
    // Only the update made while the display was open is counted; the one after close returned 0
    // without calling the sink.
    EXPECT_EQ(frames, 1);
}

TEST_F(OfflineDisplay, SurfaceWithoutMemoryLocksToNull) {
    PTC display;
    ASSERT_TRUE(display.open(320, 200, ptc_format_class_16bit, -1, -1, -1));
    // An empty side, a negative side, and a size too large to allocate: 2^20 * 2^20 is 2^40
    // pixels, which in 32-bit arithmetic would wrap to 0 and look like a small request.
    for (const auto& [width, height] : {std::pair{0, 200}, {320, -1}, {1 << 20, 1 << 20}}) {
        Surface surface(&display, width, height, ptc_format_rgb565, 1, -1, -1);
        EXPECT_EQ(surface.lock(1), nullptr) << width << "x" << height;
        // The display is open here, so the failure comes from the surface having no memory.
        // Callers must check the pointer from lock before they draw.
        EXPECT_EQ(surface.update(), 0);
    }
}

}  // namespace
