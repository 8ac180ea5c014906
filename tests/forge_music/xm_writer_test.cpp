// The XM writer: a small module built here is written, then read back field
// by field with a reader of our own and loaded by libopenmpt.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>

#include <functional>
#include <tuple>

#include "forge/xm_writer.h"

namespace {

// ---- an independent little reader of the format ------------------------------

struct Reader {
    // Borrowed, not copied: the vector handed to the reader must outlive it.
    const std::vector<uint8_t>& bytes;
    std::size_t at = 0;
    // The checked at() throws on a file that ends too early, so a short module fails the test here
    // instead of yielding stray bytes.
    unsigned u8() { return bytes.at(at++); }
    unsigned u16() { return u8() | u8() << 8; }
    uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }
    // Fixed-width fields move the position by their full width, whatever the text holds. The
    // result ends at the first NUL, or spans the whole field when there is none, as with the
    // 17-character module id.
    std::string text(std::size_t width) {
        std::string value(reinterpret_cast<const char*>(&bytes.at(at)), width);
        at += width;
        return value.substr(0, value.find('\0'));
    }
};

struct ReadSample {
    // Kept in bytes exactly as the file stores them, while data below holds decoded 16-bit frames,
    // so 20 bytes here go with 10 values there.
    uint32_t length_bytes, loop_start_bytes, loop_length_bytes;
    unsigned volume, type, panning;
    int finetune, relative_note;
    std::string name;
    std::vector<int16_t> data;
};

struct ReadInstrument {
    std::string name;
    // Both lists always hold all 24 words, that is 12 points, for an instrument with samples; the
    // counts say how many points are in use. Without samples they stay empty and the numbers below
    // are never set.
    std::vector<unsigned> volume_points, panning_points;  // tick, value, tick, value...
    unsigned volume_count, volume_sustain, volume_loop_start, volume_loop_end, volume_type, panning_type, fadeout;
    std::vector<ReadSample> samples;
};

struct ReadModule {
    std::string id, name;
    unsigned version, song_length, restart, channels, patterns, instruments, flags, speed, bpm;
    std::vector<unsigned> orders;
    // Row after row, with the channels of a row side by side: with 4 channels, row 1 channel 1 is
    // cell 5.
    std::vector<std::vector<xm::Cell>> cells;  // per pattern, unpacked
    std::vector<ReadInstrument> read_instruments;
};

// Walks the file front to back: module header, patterns, then instruments, each followed by its
// own samples. After each header it jumps by the size the header itself states, so a wrong size
// field derails everything after it and shows up in the checks.
ReadModule read_module(const std::vector<uint8_t>& bytes) {
    Reader in{bytes};
    ReadModule module;
    module.id = in.text(17);
    module.name = in.text(20);
    // One marker byte and the 20-character tracker name are stepped over; the tests make no demand
    // on either.
    in.u8();
    in.text(20);
    module.version = in.u16();
    const uint32_t header_size = in.u32();
    // The header size counts from its own four-byte field, which has just been read, hence the
    // step back.
    const std::size_t header_start = in.at - 4;
    module.song_length = in.u16();
    module.restart = in.u16();
    module.channels = in.u16();
    module.patterns = in.u16();
    module.instruments = in.u16();
    module.flags = in.u16();
    module.speed = in.u16();
    module.bpm = in.u16();
    // Peeks at the orders without moving the position; the jump below passes the rest of the order
    // table, used or not.
    for (unsigned i = 0; i < module.song_length; ++i) module.orders.push_back(bytes.at(in.at + i));
    in.at = header_start + header_size;
    for (unsigned p = 0; p < module.patterns; ++p) {
        const std::size_t start = in.at;
        const uint32_t length = in.u32();
        in.u8();
        const unsigned rows = in.u16();
        const unsigned packed = in.u16();
        // The pattern header length includes its own length field, but the packed size covers the
        // cell data alone, so the end can only be worked out after this jump.
        in.at = start + length;
        const std::size_t end = in.at + packed;
        std::vector<xm::Cell> cells;
        while (in.at < end) {
            xm::Cell cell;
            const unsigned first = in.u8();
            uint8_t* fields[5] = {&cell.note, &cell.instrument, &cell.volume, &cell.effect, &cell.parameter};
            // With the top bit set, the low five bits tell which fields follow, in the order of
            // the array above. A cell with only effect and parameter starts with 0x98: 0x80 for
            // packed, 0x08 for the effect, 0x10 for the parameter. Fields without a bit keep what
            // the fresh cell started with.
            if (first & 0x80) {
                for (int f = 0; f < 5; ++f)
                    if (first & (1u << f)) *fields[f] = static_cast<uint8_t>(in.u8());
            } else {
                // No top bit means this byte is already the note and the other four fields follow
                // in full. Notes end at 97 for key off, so they never collide with the packed
                // flag.
                cell.note = static_cast<uint8_t>(first);
                for (int f = 1; f < 5; ++f) *fields[f] = static_cast<uint8_t>(in.u8());
            }
            cells.push_back(cell);
        }
        // Blank cells must be present in the packed data too: a pattern stored with a packed size
        // of 0 would give no cells and fail here. EXPECT rather than ASSERT, because ASSERT cannot
        // be used in a function that returns a value.
        EXPECT_EQ(cells.size(), rows * module.channels) << "pattern " << p;
        module.cells.push_back(cells);
    }
    for (unsigned i = 0; i < module.instruments; ++i) {
        ReadInstrument instrument;
        const std::size_t start = in.at;
        const uint32_t size = in.u32();
        instrument.name = in.text(22);
        in.u8();
        const unsigned samples = in.u16();
        // The sample header size and everything after it are read only when there are samples; an
        // instrument without any is passed by its header size alone.
        if (samples > 0) {
            const uint32_t sample_header_size = in.u32();
            // Skips the table that assigns a sample to each of the 96 notes.
            in.at += 96;
            for (int k = 0; k < 24; ++k) instrument.volume_points.push_back(in.u16());
            for (int k = 0; k < 24; ++k) instrument.panning_points.push_back(in.u16());
            instrument.volume_count = in.u8();
            // The number of panning points, not kept. The three bytes skipped further down are the
            // panning sustain and loop points, and the four after the envelope types are the
            // vibrato settings.
            in.u8();
            instrument.volume_sustain = in.u8();
            instrument.volume_loop_start = in.u8();
            instrument.volume_loop_end = in.u8();
            in.at += 3;
            instrument.volume_type = in.u8();
            instrument.panning_type = in.u8();
            in.at += 4;
            instrument.fadeout = in.u16();
            in.at = start + size;
            for (unsigned s = 0; s < samples; ++s) {
                const std::size_t sample_start = in.at;
                ReadSample sample;
                sample.length_bytes = in.u32();
                sample.loop_start_bytes = in.u32();
                sample.loop_length_bytes = in.u32();
                sample.volume = in.u8();
                // Stored as a signed byte: -17 is 0xEF in the file, and without the cast it would
                // read as 239.
                sample.finetune = static_cast<int8_t>(in.u8());
                sample.type = in.u8();
                sample.panning = in.u8();
                sample.relative_note = static_cast<int8_t>(in.u8());
                in.u8();
                sample.name = in.text(22);
                in.at = sample_start + sample_header_size;
                instrument.samples.push_back(sample);
            }
            // The headers of all samples come first and their data follows in the same order, so
            // the data needs a second pass.
            for (ReadSample& sample : instrument.samples) {
                int16_t value = 0;  // 16-bit deltas, each added to the value before
                for (uint32_t k = 0; k < sample.length_bytes / 2; ++k) {
                    // The sum is cut back to 16 bits on purpose. From 32767 to -32768 the stored
                    // delta is 1: 32767 + 1 = 32768, which the cast turns into -32768.
                    value = static_cast<int16_t>(value + static_cast<int16_t>(in.u16()));
                    sample.data.push_back(value);
                }
            }
        } else {
            in.at = start + size;
        }
        module.read_instruments.push_back(instrument);
    }
    // Catches a writer that adds stray bytes, and also a size or length field that led the walk to
    // the wrong place.
    EXPECT_EQ(in.at, bytes.size()) << "bytes left after the last sample";
    return module;
}

// ---- the fixture ---------------------------------------------------------------

xm::Module fixture() {
    xm::Module module;
    module.name = "fixture";
    module.channels = 4;
    module.restart_position = 1;
    module.default_speed = 5;
    module.default_bpm = 140;
    // Three orders over two patterns, so a mix-up of the two counts shows in the tests.
    module.orders = {1, 0, 1};
    xm::Pattern short_pattern;
    short_pattern.rows = 3;
    short_pattern.cells.resize(3 * 4);
    short_pattern.at(0, 0, 4) = {49, 1, 0x50, 0x0E, 0x13};      // every field: stored unpacked
    short_pattern.at(1, 1, 4) = {0, 0, 0, xm::sync_effect, 0xC5};  // effect and parameter only
    short_pattern.at(2, 2, 4) = {97, 0, 0, 0, 0};                 // key off
    short_pattern.at(2, 3, 4) = {0, 0, 0, 0, 0x80};               // a parameter alone
    xm::Pattern empty_pattern;
    // The row count is left at its default, which has to be 64 for these cells to match; the
    // writer refuses a pattern whose cells do not equal rows times channels.
    empty_pattern.cells.resize(64 * 4);
    module.patterns = {short_pattern, empty_pattern};

    xm::Instrument voiced;
    voiced.name = "voiced";
    xm::Sample sample;
    sample.name = "extremes";
    // Neighbouring extremes force deltas too large for 16 bits, and the equal pair at the end
    // gives a delta of 0.
    sample.data = {0, 32767, -32768, 32767, -1, 0, 12345, -12345, -32768, -32768};
    sample.loop = xm::LoopType::ping_pong;
    sample.loop_start = 2;
    sample.loop_length = 5;
    sample.volume = 50;
    sample.finetune = -17;
    sample.relative_note = 5;
    sample.panning = 200;
    voiced.samples = {sample};
    voiced.volume_envelope.points = {{0, 0}, {4, 64}, {30, 20}};
    voiced.volume_envelope.sustain_point = 1;
    voiced.volume_envelope.loop_start = 0;
    voiced.volume_envelope.loop_end = 2;
    voiced.panning_envelope.points = {{0, 32}, {10, 48}};
    voiced.fadeout = 1000;
    // Has no samples, which takes the reader and the writer through the short form of the
    // instrument header.
    xm::Instrument silent;
    silent.name = "silent";
    module.instruments = {voiced, silent};
    return module;
}

TEST(XmWriter, FieldsReadBackAsWritten) {
    const xm::Module source = fixture();
    const ReadModule read = read_module(xm::write_module(source));
    EXPECT_EQ(read.id, "Extended Module: ");
    EXPECT_EQ(read.name, "fixture");
    EXPECT_EQ(read.version, 0x0104u);
    EXPECT_EQ(read.song_length, 3u);
    EXPECT_EQ(read.restart, 1u);
    EXPECT_EQ(read.channels, 4u);
    EXPECT_EQ(read.patterns, 2u);
    EXPECT_EQ(read.instruments, 2u);
    // Bit 0 selects the linear frequency table.
    EXPECT_EQ(read.flags, 1u);
    EXPECT_EQ(read.speed, 5u);
    EXPECT_EQ(read.bpm, 140u);
    EXPECT_EQ(read.orders, (std::vector<unsigned>{1, 0, 1}));

    for (std::size_t p = 0; p < source.patterns.size(); ++p)
        for (std::size_t c = 0; c < source.patterns[p].cells.size(); ++c) {
            const xm::Cell& want = source.patterns[p].cells[c];
            const xm::Cell& got = read.cells.at(p).at(c);
            EXPECT_EQ(std::tie(got.note, got.instrument, got.volume, got.effect, got.parameter),
                      std::tie(want.note, want.instrument, want.volume, want.effect, want.parameter))
                << "pattern " << p << " cell " << c;
        }

    const ReadInstrument& voiced = read.read_instruments.at(0);
    EXPECT_EQ(voiced.name, "voiced");
    EXPECT_EQ(voiced.volume_count, 3u);
    // Only the three points in use are compared; what fills the other nine slots is left open.
    EXPECT_EQ(std::vector<unsigned>(voiced.volume_points.begin(), voiced.volume_points.begin() + 6),
              (std::vector<unsigned>{0, 0, 4, 64, 30, 20}));
    EXPECT_EQ(voiced.volume_sustain, 1u);
    EXPECT_EQ(voiced.volume_loop_start, 0u);
    EXPECT_EQ(voiced.volume_loop_end, 2u);
    EXPECT_EQ(voiced.volume_type, 7u);   // on, sustain, loop
    EXPECT_EQ(voiced.panning_type, 1u);  // on
    EXPECT_EQ(voiced.fadeout, 1000u);
    ASSERT_EQ(voiced.samples.size(), 1u);
    const ReadSample& sample = voiced.samples[0];
    EXPECT_EQ(sample.name, "extremes");
    // Lengths and loop points count bytes; bit 4 of the type marks 16-bit data.
    EXPECT_EQ(sample.length_bytes, 20u);
    EXPECT_EQ(sample.loop_start_bytes, 4u);
    EXPECT_EQ(sample.loop_length_bytes, 10u);
    // 0x10 for 16-bit data plus 2 for the ping-pong loop.
    EXPECT_EQ(sample.type, 0x12u);
    EXPECT_EQ(sample.volume, 50u);
    EXPECT_EQ(sample.finetune, -17);
    EXPECT_EQ(sample.relative_note, 5);
    EXPECT_EQ(sample.panning, 200u);
    // Delta coding round trip, including steps that wrap around 16 bits.
    EXPECT_EQ(sample.data, source.instruments[0].samples[0].data);
    EXPECT_EQ(read.read_instruments.at(1).name, "silent");
    EXPECT_TRUE(read.read_instruments.at(1).samples.empty());
}

// A second opinion from an established player, in case writer and reader share a misunderstanding.
// The constructor throws on data it cannot load, which fails the test.
TEST(XmWriter, LibopenmptLoadsTheFixture) {
    const openmpt::module player(xm::write_module(fixture()));
    EXPECT_EQ(player.get_num_orders(), 3);
    EXPECT_EQ(player.get_num_channels(), 4);
    EXPECT_EQ(player.get_num_patterns(), 2);
    EXPECT_EQ(player.get_num_instruments(), 2);
    EXPECT_EQ(player.get_pattern_num_rows(0), 3);
    EXPECT_EQ(player.format_pattern_row_channel_command(0, 1, 1, openmpt::module::command_effect), "W");
    EXPECT_EQ(player.get_pattern_row_channel_command(0, 1, 1, openmpt::module::command_parameter), 0xC5);
}

// A module outside the format's limits stops the forge with the reason.
TEST(XmWriterDeathTest, RejectsModulesOutsideTheFormat) {
    // Each reason is a regular expression searched for in the error output, hence the escaped plus
    // sign. Orders, patterns and restart positions count from 0, so pattern 2 of 2 and restart 3
    // of 3 are each one past the end; instruments count from 1, so 3 of 2 is too.
    const struct {
        const char* reason;
        std::function<void(xm::Module&)> breaks;
    } cases[] = {
        {"5 channels", [](xm::Module& m) { m.channels = 5; }},
        {"order 3 plays pattern 2 of 2", [](xm::Module& m) { m.orders.push_back(2); }},
        {"restart position 3 outside the 3 orders", [](xm::Module& m) { m.restart_position = 3; }},
        {"pattern 0 holds 11 cells", [](xm::Module& m) { m.patterns[0].cells.pop_back(); }},
        {"instrument 3 of 2", [](xm::Module& m) { m.patterns[0].cells[5].instrument = 3; }},
        {"loop 2\\+9 outside its 10 frames", [](xm::Module& m) { m.instruments[0].samples[0].loop_length = 9; }},
        {"volume envelope has 13 points",
         [](xm::Module& m) {
             auto& points = m.instruments[0].volume_envelope.points;
             points.clear();
             // Thirteen points, one more than the 12 the format has room for.
             for (uint16_t i = 0; i < 13; ++i) points.push_back({i, 10});
         }},
        {"longer than 20 characters", [](xm::Module& m) { m.name = "a name of more than twenty"; }},
    };
    for (const auto& broken : cases) {
        // A fresh fixture for each case, so that one break cannot trigger the message expected of
        // another. The write runs in a child process, and its exit leaves the loop going.
        xm::Module module = fixture();
        broken.breaks(module);
        EXPECT_EXIT(xm::write_module(module), testing::ExitedWithCode(1), broken.reason);
    }
}

}  // namespace
