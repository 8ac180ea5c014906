// The set-up menu's keys and choices, without a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sound/menu_model.h"

namespace {

using sound::MenuKey;
using sound::MenuOutcome;

// The braces hold two string iterators, which cannot convert to uint8_t elements, so the vector's
// range constructor copies the characters instead of making a list of two.
std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST(MenuKeys, DecodesWhatOneReadBrings) {
    struct Case {
        const char* name;
        std::string bytes;
        MenuKey key;
        // Bytes that belong to the first key only; the caller resumes after them.
        std::size_t consumed;
    };
    // Escape is a key of its own and also the start of longer sequences, so the byte after it
    // decides. Before a plain letter it counts alone and takes 1 byte, leaving the letter. Before
    // [ or O the whole sequence is taken, even when unknown or cut short: F5 is 5 bytes, and none
    // of them may come out as Escape or as letters. For cursor right then Enter, 3 of the 4 bytes
    // go and the carriage return stays for the next call.
    const Case cases[] = {
        {"Escape alone", "\x1b", MenuKey::escape, 1},
        {"Escape then a letter", "\x1bq", MenuKey::escape, 1},
        {"cursor up", "\x1b[A", MenuKey::up, 3},
        {"cursor down, application mode", "\x1bOB", MenuKey::down, 3},
        {"cursor right then Enter", "\x1b[C\r", MenuKey::right, 3},
        {"cursor left", "\x1b[D", MenuKey::left, 3},
        {"F5 is no menu key", "\x1b[15~", MenuKey::other, 5},
        {"Ctrl+Up is no menu key", "\x1b[1;5A", MenuKey::other, 6},
        {"sequence cut short", "\x1b[1;", MenuKey::other, 4},
        {"carriage return", "\r", MenuKey::enter, 1},
        {"line feed", "\n", MenuKey::enter, 1},
        {"Ctrl-C", "\x03", MenuKey::escape, 1},
        {"a letter", "x", MenuKey::other, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = bytes_of(c.bytes);
        // No row expects 99, so a parse that leaves consumed unset fails the check below.
        std::size_t consumed = 99;
        EXPECT_EQ(sound::parse_menu_key(bytes, consumed), c.key);
        EXPECT_EQ(consumed, c.consumed);
    }
}

// Runs keys through the menu; the outcome of the last one.
MenuOutcome press(sound::MenuState& state, std::initializer_list<MenuKey> keys) {
    // This is also the result for an empty key list.
    MenuOutcome outcome = MenuOutcome::open;
    // The loop does not stop at an accepted or cancelled outcome, and an earlier outcome is
    // overwritten. A list that tests Enter or Escape must therefore end with it.
    for (MenuKey key : keys) outcome = sound::apply_menu_key(state, key);
    return outcome;
}

TEST(MenuChoices, EnterAcceptsWhatTheKeysChose) {
    const std::vector<std::string> devices = {"Speakers", "Headphones"};
    struct Case {
        const char* name;
        // The braces below initialise each Case directly, which keeps the list's backing array
        // alive as long as cases. A Case returned from a function would leave this list dangling.
        std::initializer_list<MenuKey> keys;
        sound::OutputChoice output;
        std::string device;
        int rate;
        int channels;
    };
    // The cursor starts on the output line. Its choices form a ring: detection, the devices in
    // list order, then No sound, so two steps right reach Headphones and one step left reaches No
    // sound. The rate ring goes from 44100 to 48000 and then round to 22050. The mode has two
    // values, so left and right both turn stereo into mono.
    const Case cases[] = {
        {"defaults", {MenuKey::enter}, sound::OutputChoice::detect, "", 44100, 2},
        {"second output", {MenuKey::right, MenuKey::right, MenuKey::enter}, sound::OutputChoice::named,
         "Headphones", 44100, 2},
        {"left from detect goes round to No sound", {MenuKey::left, MenuKey::enter}, sound::OutputChoice::no_sound,
         "", 44100, 2},
        {"rate up, mono", {MenuKey::down, MenuKey::right, MenuKey::down, MenuKey::right, MenuKey::enter},
         sound::OutputChoice::detect, "", 48000, 1},
        {"rate goes round", {MenuKey::down, MenuKey::right, MenuKey::right, MenuKey::enter},
         sound::OutputChoice::detect, "", 22050, 2},
        {"mode is the third line", {MenuKey::down, MenuKey::down, MenuKey::left, MenuKey::enter},
         sound::OutputChoice::detect, "", 44100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state for each row, because press changes it in place and the cursor would
        // otherwise carry over.
        sound::MenuState state = sound::menu_state_of(sound::LiveSettings{}, devices);
        ASSERT_EQ(press(state, c.keys), MenuOutcome::accepted);
        const sound::LiveSettings chosen = sound::settings_of(state);
        EXPECT_EQ(chosen.output, c.output);
        // The name is empty unless the output is a named device.
        EXPECT_EQ(chosen.device_name, c.device);
        EXPECT_EQ(chosen.mixing_rate, c.rate);
        EXPECT_EQ(chosen.channels, c.channels);
    }
}

// The display lines: vsync or every tick at 70 Hz; sharp 4:3, the vga look or whole pixels.
TEST(MenuChoices, DisplayLinesChooseHowTheWindowPresents) {
    struct Case {
        const char* name;
        std::initializer_list<MenuKey> keys;
        video::PresentMode present;
        video::Scaling scaling;
    };
    // Up from the first line wraps to the fifth, scaling. Its ring runs sharp 4:3, vga, whole
    // pixels: one step left gives whole pixels, and three steps right come back to sharp 4:3.
    const Case cases[] = {
        {"defaults", {MenuKey::enter}, video::PresentMode::vsync, video::Scaling::sharp_4_3},
        {"70 Hz on the fourth line", {MenuKey::down, MenuKey::down, MenuKey::down, MenuKey::right, MenuKey::enter},
         video::PresentMode::every_tick, video::Scaling::sharp_4_3},
        {"up from the first line is scaling, the last", {MenuKey::up, MenuKey::left, MenuKey::enter},
         video::PresentMode::vsync, video::Scaling::whole_blocks},
        {"right on scaling is the vga look", {MenuKey::up, MenuKey::right, MenuKey::enter}, video::PresentMode::vsync,
         video::Scaling::vga},
        {"scaling goes round its three", {MenuKey::up, MenuKey::right, MenuKey::right, MenuKey::right, MenuKey::enter},
         video::PresentMode::vsync, video::Scaling::sharp_4_3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sound::MenuState state = sound::menu_state_of(sound::LiveSettings{}, {"Speakers"});
        ASSERT_EQ(press(state, c.keys), MenuOutcome::accepted);
        const sound::LiveSettings chosen = sound::settings_of(state);
        EXPECT_EQ(chosen.display.present, c.present);
        EXPECT_EQ(chosen.display.scaling, c.scaling);
    }
    // The other direction: settings given at the start must show in the menu's text and come back
    // out unchanged.
    sound::LiveSettings settings;
    settings.display = {video::PresentMode::every_tick, video::Scaling::whole_blocks};
    const std::vector<std::string> lines = sound::menu_lines(sound::menu_state_of(settings, {}));
    // The five choices begin at index 2, so presentation is at 5 and scaling at 6. A line added
    // above them shifts these indexes.
    const std::string all = lines[5] + lines[6];
    EXPECT_NE(all.find("70 Hz"), std::string::npos);
    EXPECT_NE(all.find("Whole pixels"), std::string::npos);
    settings.display.scaling = video::Scaling::vga;
    const sound::MenuState vga = sound::menu_state_of(settings, {});
    EXPECT_EQ(sound::settings_of(vga).display.scaling, video::Scaling::vga);
    EXPECT_NE(sound::menu_lines(vga)[6].find("VGA monitor"), std::string::npos);
}

TEST(MenuChoices, EscapeCancelsAndOtherKeysChangeNothing) {
    sound::MenuState state = sound::menu_state_of(sound::LiveSettings{}, {"Speakers"});
    // The drawn lines stand in for the state: keys without a meaning must leave the whole text
    // identical.
    const std::vector<std::string> before = sound::menu_lines(state);
    EXPECT_EQ(press(state, {MenuKey::other, MenuKey::none}), MenuOutcome::open);
    EXPECT_EQ(sound::menu_lines(state), before);
    // A choice already changed by the right key does not keep Escape from cancelling.
    EXPECT_EQ(press(state, {MenuKey::right, MenuKey::escape}), MenuOutcome::cancelled);
}

TEST(MenuChoices, StartsFromTheCurrentSettings) {
    sound::LiveSettings settings;
    settings.output = sound::OutputChoice::named;
    settings.device_name = "Headphones";
    settings.mixing_rate = 22050;
    settings.channels = 1;
    sound::MenuState state = sound::menu_state_of(settings, {"Speakers", "Headphones"});
    const std::vector<std::string> lines = sound::menu_lines(state);
    // Output, rate and mode, in that order.
    const std::string all = lines[2] + lines[3] + lines[4];
    EXPECT_NE(all.find("Headphones"), std::string::npos);
    EXPECT_NE(all.find("22050 Hz"), std::string::npos);
    EXPECT_NE(all.find("Mono"), std::string::npos);
    // Enter with no key before it must hand back the settings the menu was opened with.
    ASSERT_EQ(press(state, {MenuKey::enter}), MenuOutcome::accepted);
    const sound::LiveSettings again = sound::settings_of(state);
    EXPECT_EQ(again.device_name, "Headphones");
    EXPECT_EQ(again.mixing_rate, 22050);
    EXPECT_EQ(again.channels, 1);

    settings.device_name = "Unplugged";  // no longer listed: back to detection
    EXPECT_EQ(sound::settings_of(sound::menu_state_of(settings, {"Speakers"})).output, sound::OutputChoice::detect);
}

}  // namespace
