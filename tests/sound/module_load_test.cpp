// Loading modules: bad files are refused without a crash, the
// synchronisation commands and the restart position are read as written.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/sound/module_data.h"
#include "platform/sound/sound_library.h"
#include "sound_fixture.h"

namespace {

using sound_test::build_module;
using sound_test::Cue;
using sound_test::SongShape;
using sound_test::TempFile;

// Builds module files in memory with build_module, damages or adjusts them, and checks what the
// loader makes of them. Tests of load_module write the bytes to a TempFile first, because it takes
// a path; read_xm_restart_position works on the bytes directly. A module that loads is owned by
// the test and handed to free_module after its last use.
std::vector<uint8_t> valid_module() { return build_module(SongShape{}); }

struct BadFile {
    const char* name;
    std::vector<uint8_t> bytes;
};

TEST(ModuleLoad, RefusesFilesThatAreNotModules) {
    std::vector<uint8_t> garbage(4000);
    uint32_t state = 12345;
    // A fixed seed and wrapping 32-bit arithmetic give the same garbage on each run, so a failure
    // can be repeated. The top byte of the state is used.
    for (uint8_t& byte : garbage) byte = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 24);
    const std::vector<uint8_t> module = valid_module();
    const std::vector<uint8_t> header_only(module.begin(), module.begin() + 64);
    // The first 17 bytes are the XM identification text. With garbage behind them the file passes
    // a signature check, so the refusal has to come from checking what follows.
    std::vector<uint8_t> signature_then_garbage(module.begin(), module.begin() + 17);
    signature_then_garbage.insert(signature_then_garbage.end(), garbage.begin(), garbage.end());

    const BadFile cases[] = {
        {"empty", {}},
        {"garbage", garbage},
        {"header cut short", header_only},
        {"xm signature then garbage", signature_then_garbage},
    };
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.name);
        TempFile file(bad.bytes);
        sound::Module* loaded = sound::load_module(file.path());
        EXPECT_EQ(loaded, nullptr);
        // On the expected path this passes null, so free_module has to accept it.
        sound::free_module(loaded);
    }
}

TEST(ModuleLoad, RefusesMissingFilesAndDirectories) {
    EXPECT_EQ(sound::load_module("/nonexistent/ZANDRIK.XM"), nullptr);
    EXPECT_EQ(sound::load_module(std::filesystem::temp_directory_path().c_str()), nullptr);
    EXPECT_EQ(sound::load_module(nullptr), nullptr);
    EXPECT_EQ(sound::play_module(nullptr, 1), nullptr);
}

TEST(ModuleLoad, FindsEverySyncCommandInChannelOrder) {
    SongShape shape;
    shape.patterns = 4;  // pattern 3 is not in the order list; its commands are still in the table
    // Pattern 1, row 3 lists channel 3 before channel 1, so the expected 0xB0, 0xB1 can come from
    // channel order but not from the order written here.
    shape.cues = {{0, 0, 0, 0x01}, {1, 3, 3, 0xB1}, {1, 3, 1, 0xB0}, {2, 15, 0, 0x00}, {3, 0, 2, 0xEE}};
    TempFile file(build_module(shape));
    sound::Module* module = sound::load_module(file.path());
    ASSERT_NE(module, nullptr);

    struct Expect {
        int pattern, row;
        std::vector<uint8_t> arguments;
    };
    // Argument 0x00 on pattern 2, row 15 counts as a command and must not look like an empty row.
    // Rows without commands, and patterns or rows outside the song on either side, give an empty
    // range: rows run from 0 to 15, so row 16 is one past the end.
    const Expect expected[] = {
        {0, 0, {0x01}},       {1, 3, {0xB0, 0xB1}}, {2, 15, {0x00}}, {3, 0, {0xEE}},
        {0, 1, {}},           {1, 2, {}},           {9, 0, {}},      {0, 16, {}},
        {-1, 0, {}},          {0, -1, {}},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(testing::Message() << "pattern " << e.pattern << " row " << e.row);
        const auto found = module->syncs.at(e.pattern, e.row);
        EXPECT_EQ(std::vector<uint8_t>(found.begin(), found.end()), e.arguments);
    }
    // The size counts commands, not rows: five commands lie on four rows.
    EXPECT_EQ(module->syncs.size(), 5u);
    sound::free_module(module);
}

TEST(ModuleLoad, ReadsTheRestartPositionFromTheHeader) {
    struct Case {
        const char* name;
        int written;      // byte 66 of the header
        int order_count;
        int expected;
    };
    // With three orders the valid positions are 0 to 2. Position 2 is kept, while 3, the first one
    // past the end, falls back to 0.
    const Case cases[] = {
        {"first order", 0, 3, 0},
        {"inside the song", 2, 3, 2},
        {"past the last order", 3, 3, 0},
        {"far past the end", 200, 3, 0},
    };
    std::vector<uint8_t> bytes = valid_module();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bytes[66] = static_cast<uint8_t>(c.written);
        EXPECT_EQ(sound::read_xm_restart_position(bytes, c.order_count), c.expected);
    }
    // These 60 bytes end before byte 66, so there is no position to read and the answer is the
    // start of the song.
    EXPECT_EQ(sound::read_xm_restart_position(std::span(bytes).first(60), 3), 0);
    std::vector<uint8_t> not_xm = bytes;
    not_xm[0] = 'X';
    EXPECT_EQ(sound::read_xm_restart_position(not_xm, 3), 0);
}

}  // namespace
