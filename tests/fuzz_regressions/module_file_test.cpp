// Module files found to blow up the module loader: a few kilobytes of empty
// XM patterns that ask for 4000 patterns of 1024 rows in 127 channels took
// libopenmpt 3 GB and the sync table 7 seconds. Files beyond FastTracker 2's
// limits are refused; a file at the limits loads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/sound/module_data.h"
#include "platform/sound/sound_library.h"
#include "tests/support/temp_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(Bytes& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A version 1.04 XM of `patterns` empty patterns (no packed data) of `rows`
// rows each, in `channels` channels, with no instruments.
Bytes empty_patterns(uint32_t channels, uint32_t patterns, uint32_t rows) {
    Bytes out;
    for (char c : std::string("Extended Module: ")) out.push_back(static_cast<uint8_t>(c));
    out.resize(out.size() + 20, ' ');  // module name
    out.push_back(0x1A);
    out.resize(out.size() + 20, ' ');  // tracker name
    put16(out, 0x0104);
    put32(out, 20 + 256);              // header size from here
    put16(out, 1);                     // song length
    put16(out, 0);                     // restart position
    put16(out, channels);
    put16(out, patterns);
    put16(out, 0);                     // instruments
    put16(out, 1);                     // linear frequencies
    put16(out, 6);                     // speed
    put16(out, 125);                   // tempo
    out.resize(out.size() + 256, 0);   // order table: pattern 0
    for (uint32_t p = 0; p < patterns; ++p) {
        put32(out, 9);  // pattern header length
        out.push_back(0);
        put16(out, rows);
        put16(out, 0);  // no packed data: an empty pattern
    }
    return out;
}

bool loads(const Bytes& bytes) {
    const program_test::TempFile file(bytes, "regression.xm");
    sound::Module* module = sound::load_module(file.path());
    const bool loaded = module != nullptr;
    sound::free_module(module);
    return loaded;
}

TEST(ModuleFileFindings, XmBeyondFastTrackerLimitsIsRefused) {
    const struct {
        const char* what;
        uint32_t channels, patterns, rows;
        bool loads;
    } cases[] = {
        {"at every limit", 32, 256, 256, true},
        {"33 channels", 33, 1, 64, false},
        {"257 patterns", 2, 257, 64, false},
        {"257 rows", 2, 1, 257, false},
        {"the finding: 4000 patterns of 1024 rows in 127 channels", 127, 4000, 1024, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loads(empty_patterns(c.channels, c.patterns, c.rows)), c.loads);
    }
}

}  // namespace
