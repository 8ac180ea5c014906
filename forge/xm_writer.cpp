// FastTracker 2 extended module writer (version 0x0104). Every field is
// written little-endian at its fixed width; the module is checked against the
// format's limits first, so a bad composition stops the forge with a reason
// instead of producing a file other players would reject.
#include "forge/xm_writer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace xm {
namespace {

// Turns an in-memory module into the bytes of an XM file in two phases: validation, then
// serialisation. The check functions end the process on the first value out of range, so the write
// functions narrow numbers to one, two or four bytes without testing them again. Bytes are
// appended front to back to a Writer, and nothing is patched afterwards, which is why sizes are
// constants or are known before they are written. The whole-file entry point and the two piecewise
// ones share the same helpers and keep no state between calls, so head and instruments can be
// produced separately and joined in order.
constexpr int max_channels = 32;
constexpr int max_orders = 256;
constexpr int max_patterns = 256;
constexpr int max_rows = 256;
constexpr int max_instruments = 128;
constexpr int max_samples = 16;
constexpr int max_envelope_points = 12;
constexpr int max_note = 97;  // 97 is key off
constexpr int module_name_length = 20;
constexpr int instrument_name_length = 22;
constexpr int sample_name_length = 22;

// The 4-byte size field itself, eight 16-bit fields and 256 order bytes: 4 + 16 + 256 = 276.
// Adding a field in write_head_to means changing this too.
constexpr uint32_t header_size = 276;             // from the header-size field to the end of the order table
// Size field 4, packing type 1, row count 2, packed size 2. The packed cells are not counted.
constexpr uint32_t pattern_header_size = 9;
// The 29 bytes of the short form, then 4 for the sample header size, 96 for the note map, 2 x 48
// for envelope points, 2 point counts, 6 sustain and loop bytes, 2 type bytes, 4 vibrato bytes, 2
// for fadeout and 22 reserved: 263.
constexpr uint32_t instrument_header_size = 263;  // with samples: the full FT2 instrument header
constexpr uint32_t short_instrument_header_size = 29;
// Three 32-bit fields, six single bytes and the 22-byte name: 12 + 6 + 22 = 40.
constexpr uint32_t sample_header_size = 40;

// Takes printf-style arguments. Because it never returns, a check may rely on those before it:
// check_head divides by module.channels only after zero has been ruled out.
[[noreturn]] void reject(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fprintf(stderr, "zandrik-forge: XM module: ");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    va_end(args);
    std::exit(1);
}

class Writer {
public:
    // Keeps just the low 8 bits, so a value above 255 would be cut silently; ranges have to be
    // checked beforehand.
    void u8(unsigned value) { bytes_.push_back(static_cast<uint8_t>(value)); }
    void u16(unsigned value) {
        u8(value & 0xFF);
        u8((value >> 8) & 0xFF);
    }
    // Low half first: 0x11223344 comes out as 44 33 22 11.
    void u32(uint32_t value) {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    // A text field of exactly `width` bytes, padded with zeros.
    void text(const std::string& value, std::size_t width) {
        // A name that fills the width gets no terminating zero, and a longer one would be cut, so
        // the checks refuse it earlier.
        for (std::size_t i = 0; i < width; ++i) u8(i < value.size() ? static_cast<uint8_t>(value[i]) : 0);
    }
    void zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    void append(const std::vector<uint8_t>& more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// The instrument number and kind serve the messages only. An empty envelope passes if its sustain
// and loop points are negative, since any index from 0 up is outside zero points.
void check_envelope(const Envelope& envelope, int instrument, const char* kind) {
    const int count = static_cast<int>(envelope.points.size());
    if (count > max_envelope_points)
        reject("instrument %d: %s envelope has %d points (at most %d)", instrument, kind, count, max_envelope_points);
    for (int i = 0; i < count; ++i) {
        if (envelope.points[i].value > 64)
            reject("instrument %d: %s envelope point %d has value %u (at most 64)", instrument, kind, i,
                   envelope.points[i].value);
        // Ticks must strictly increase; two points on the same tick are refused as well.
        if (i > 0 && envelope.points[i].tick <= envelope.points[i - 1].tick)
            reject("instrument %d: %s envelope point %d does not come after the one before", instrument, kind, i);
    }
    if (envelope.sustain_point >= count)
        reject("instrument %d: %s envelope sustain point %d outside its %d points", instrument, kind,
               envelope.sustain_point, count);
    // Setting just one end counts as having a loop and is then refused, so later code can test
    // loop_start alone. With 4 points, 3..3 is accepted and 2..4 is not.
    const bool has_loop = envelope.loop_start >= 0 || envelope.loop_end >= 0;
    if (has_loop && (envelope.loop_start < 0 || envelope.loop_end < envelope.loop_start || envelope.loop_end >= count))
        reject("instrument %d: %s envelope loop %d..%d outside its %d points", instrument, kind, envelope.loop_start,
               envelope.loop_end, count);
}

// The module's own fields and patterns, for `instruments` instruments (its
// own list is not looked at).
void check_head(const Module& module, int instruments) {
    if (module.name.size() > module_name_length)
        reject("name \"%s\" is longer than %d characters", module.name.c_str(), module_name_length);
    if (module.channels < 2 || module.channels > max_channels || module.channels % 2 != 0)
        reject("%d channels (an even number from 2 to %d)", module.channels, max_channels);
    const int orders = static_cast<int>(module.orders.size());
    if (orders < 1 || orders > max_orders) reject("%d orders (1 to %d)", orders, max_orders);
    if (module.restart_position < 0 || module.restart_position >= orders)
        reject("restart position %d outside the %d orders", module.restart_position, orders);
    if (module.default_speed < 1 || module.default_speed > 31) reject("speed %d (1 to 31)", module.default_speed);
    if (module.default_bpm < 32 || module.default_bpm > 255) reject("BPM %d (32 to 255)", module.default_bpm);
    const int patterns = static_cast<int>(module.patterns.size());
    if (patterns < 1 || patterns > max_patterns) reject("%d patterns (1 to %d)", patterns, max_patterns);
    for (int i = 0; i < orders; ++i)
        if (module.orders[i] >= patterns) reject("order %d plays pattern %d of %d", i, module.orders[i], patterns);
    if (instruments > max_instruments) reject("%d instruments (at most %d)", instruments, max_instruments);

    for (int p = 0; p < patterns; ++p) {
        const Pattern& pattern = module.patterns[p];
        if (pattern.rows < 1 || pattern.rows > max_rows) reject("pattern %d has %d rows (1 to %d)", p, pattern.rows, max_rows);
        // The packed form carries no row or channel marks, so a reader places cells purely by
        // counting. One cell too many or too few would shift what follows it.
        if (pattern.cells.size() != static_cast<std::size_t>(pattern.rows) * module.channels)
            reject("pattern %d holds %zu cells, not %d rows x %d channels", p, pattern.cells.size(), pattern.rows,
                   module.channels);
        for (std::size_t c = 0; c < pattern.cells.size(); ++c) {
            const Cell& cell = pattern.cells[c];
            const int row = static_cast<int>(c / module.channels), channel = static_cast<int>(c % module.channels);
            // Staying at or below 97 also keeps bit 7 of the note clear, which pack_pattern
            // depends on.
            if (cell.note > max_note) reject("pattern %d row %d channel %d: note %d", p, row, channel, cell.note);
            // Cells number instruments from 1, so a value equal to the count is the last
            // instrument, and 0 (none) passes.
            if (cell.instrument > instruments)
                reject("pattern %d row %d channel %d: instrument %d of %d", p, row, channel, cell.instrument, instruments);
            if (cell.effect > 35) reject("pattern %d row %d channel %d: effect %d", p, row, channel, cell.effect);
        }
    }
}

void check_instrument(const Instrument& instrument, int number) {
    if (instrument.name.size() > instrument_name_length)
        reject("instrument %d: name \"%s\" is too long", number, instrument.name.c_str());
    const int samples = static_cast<int>(instrument.samples.size());
    if (samples > max_samples) reject("instrument %d has %d samples (at most %d)", number, samples, max_samples);
    // Without samples the map is not written, so its entries are ignored; otherwise even the
    // default 0 would fail against a count of 0.
    for (int n = 0; n < 96 && samples > 0; ++n)
        if (instrument.note_to_sample[n] >= samples)
            reject("instrument %d: note %d plays sample %d of %d", number, n, instrument.note_to_sample[n], samples);
    check_envelope(instrument.volume_envelope, number, "volume");
    check_envelope(instrument.panning_envelope, number, "panning");
    for (int s = 0; s < samples; ++s) {
        const Sample& sample = instrument.samples[s];
        if (sample.name.size() > sample_name_length)
            reject("instrument %d sample %d: name \"%s\" is too long", number, s, sample.name.c_str());
        if (sample.volume > 64) reject("instrument %d sample %d: volume %d", number, s, sample.volume);
        // Lengths are stored in bytes in 32 bits. The longest sample allowed gives 0x3FFFFFFF x 2
        // = 0x7FFFFFFE, which fits.
        if (sample.data.size() > 0x3FFFFFFF) reject("instrument %d sample %d is too long", number, s);
        const uint64_t length = sample.data.size();
        // The sum is taken in 64 bits because a large start plus length could wrap in 32 bits and
        // appear to fit. Loop fields of an unlooped sample are not examined.
        if (sample.loop != LoopType::none &&
            (sample.loop_length == 0 || uint64_t{sample.loop_start} + sample.loop_length > length))
            reject("instrument %d sample %d: loop %u+%u outside its %llu frames", number, s, sample.loop_start,
                   sample.loop_length, static_cast<unsigned long long>(length));
    }
}

// One pattern's cells in FT2's packed form: a cell with all five fields is
// stored as five plain bytes, any other as a flag byte (bit 7 set, bits 0..4
// telling which of note, instrument, volume, effect, parameter follow).
std::vector<uint8_t> pack_pattern(const Pattern& pattern, int pattern_number) {
    std::vector<uint8_t> packed;
    for (const Cell& cell : pattern.cells) {
        const uint8_t fields[5] = {cell.note, cell.instrument, cell.volume, cell.effect, cell.parameter};
        uint8_t flags = 0x80;
        for (int f = 0; f < 5; ++f)
            if (fields[f] != 0) flags |= static_cast<uint8_t>(1u << f);
        // All five fields are non-zero, so the flag byte is dropped. A reader still tells the
        // forms apart by the first byte: a note is at most 97 and has bit 7 clear, a flag byte has
        // it set.
        if (flags == 0x9F) {
            packed.insert(packed.end(), fields, fields + 5);
            continue;
        }
        // Note 49 with instrument 1 and nothing else becomes 83 31 01 in hex; an empty cell is the
        // single byte 80.
        packed.push_back(flags);
        for (int f = 0; f < 5; ++f)
            if (fields[f] != 0) packed.push_back(fields[f]);
    }
    // The size goes into a 16-bit field. A cell takes at most 5 bytes, so a full 256 x 32 pattern
    // needs no more than 40960.
    if (packed.size() > 0xFFFF) reject("pattern %d packs into %zu bytes (at most 65535)", pattern_number, packed.size());
    return packed;
}

void write_envelope_points(Writer& out, const Envelope& envelope) {
    // All 12 slots are written, unused ones as zeros, so the table is always 48 bytes and the
    // fields after it stay at fixed offsets.
    for (int i = 0; i < max_envelope_points; ++i) {
        const bool used = i < static_cast<int>(envelope.points.size());
        out.u16(used ? envelope.points[i].tick : 0);
        out.u16(used ? envelope.points[i].value : 0);
    }
}

// Envelope type byte: bit 0 on, bit 1 sustain, bit 2 loop.
unsigned envelope_type(const Envelope& envelope) {
    if (envelope.points.empty()) return 0;
    return 1u | (envelope.sustain_point >= 0 ? 2u : 0u) | (envelope.loop_start >= 0 ? 4u : 0u);
}

// Expects an instrument that check_instrument has accepted. The order of the statements is the
// file layout.
void write_instrument_to(Writer& out, const Instrument& instrument) {
    const bool has_samples = !instrument.samples.empty();
    out.u32(has_samples ? instrument_header_size : short_instrument_header_size);
    out.text(instrument.name, instrument_name_length);
    out.u8(0);  // instrument type
    out.u16(static_cast<unsigned>(instrument.samples.size()));
    // The short form ends here, 29 bytes in, matching the size written above; envelopes, vibrato
    // and fadeout of an instrument without samples are not stored.
    if (!has_samples) return;

    out.u32(sample_header_size);
    for (uint8_t sample : instrument.note_to_sample) out.u8(sample);
    write_envelope_points(out, instrument.volume_envelope);
    write_envelope_points(out, instrument.panning_envelope);
    const Envelope* envelopes[2] = {&instrument.volume_envelope, &instrument.panning_envelope};
    for (const Envelope* envelope : envelopes) out.u8(static_cast<unsigned>(envelope->points.size()));
    // Three bytes for volume, then three for panning. Negative "none" values become 0, and the
    // type bytes below tell a reader whether the points are in use.
    for (const Envelope* envelope : envelopes) {
        out.u8(envelope->sustain_point >= 0 ? envelope->sustain_point : 0);
        out.u8(envelope->loop_start >= 0 ? envelope->loop_start : 0);
        out.u8(envelope->loop_end >= 0 ? envelope->loop_end : 0);
    }
    for (const Envelope* envelope : envelopes) out.u8(envelope_type(*envelope));
    out.u8(instrument.vibrato_type);
    out.u8(instrument.vibrato_sweep);
    out.u8(instrument.vibrato_depth);
    out.u8(instrument.vibrato_rate);
    out.u16(instrument.fadeout);
    out.zeros(22);  // reserved

    // Lengths and loop points in the sample headers count bytes: two per 16-bit frame.
    for (const Sample& sample : instrument.samples) {
        const bool looped = sample.loop != LoopType::none;
        // 1000 frames are stored as 2000. Doubling the loop values cannot overflow either, because
        // the check keeps the loop inside the sample.
        out.u32(static_cast<uint32_t>(sample.data.size() * 2));
        out.u32(looped ? sample.loop_start * 2 : 0);
        out.u32(looped ? sample.loop_length * 2 : 0);
        out.u8(sample.volume);
        out.u8(static_cast<uint8_t>(sample.finetune));
        out.u8(static_cast<unsigned>(sample.loop) | 0x10);  // bit 4: 16-bit data
        out.u8(sample.panning);
        out.u8(static_cast<uint8_t>(sample.relative_note));
        out.u8(0);  // delta coding, not ADPCM
        out.text(sample.name, sample_name_length);
    }
    // Sample data follows only after the last sample header, hence a second pass over the same
    // list in the same order.
    for (const Sample& sample : instrument.samples) {
        // Restarts at 0 for each sample, so its first delta is the first value itself.
        int16_t previous = 0;
        for (int16_t value : sample.data) {
            // 100, 300 is stored as 100, 200. From 30000 to -30000 the difference -60000 is stored
            // as 5536, and 30000 + 5536 wraps back to -30000.
            out.u16(static_cast<uint16_t>(value - previous));  // wraps modulo 2^16, as the reader adds it back
            previous = value;
        }
    }
}

void write_head_to(Writer& out, const Module& module, int instruments) {
    out.text("Extended Module: ", 17);
    out.text(module.name, module_name_length);
    out.u8(0x1A);
    out.text("zandrik forge", 20);
    out.u16(0x0104);
    // 60 bytes precede this field and the size counts from here, so the first pattern starts at
    // byte 60 + 276 = 336.
    out.u32(header_size);
    out.u16(static_cast<unsigned>(module.orders.size()));
    out.u16(static_cast<unsigned>(module.restart_position));
    out.u16(static_cast<unsigned>(module.channels));
    out.u16(static_cast<unsigned>(module.patterns.size()));
    out.u16(static_cast<unsigned>(instruments));
    out.u16(module.linear_frequencies ? 1 : 0);
    out.u16(static_cast<unsigned>(module.default_speed));
    out.u16(static_cast<unsigned>(module.default_bpm));
    for (int i = 0; i < max_orders; ++i) out.u8(i < static_cast<int>(module.orders.size()) ? module.orders[i] : 0);

    for (std::size_t p = 0; p < module.patterns.size(); ++p) {
        const Pattern& pattern = module.patterns[p];
        // Packed into a separate buffer first, because the size field stands before the data.
        const std::vector<uint8_t> packed = pack_pattern(pattern, static_cast<int>(p));
        out.u32(pattern_header_size);
        out.u8(0);  // packing type
        out.u16(static_cast<unsigned>(pattern.rows));
        out.u16(static_cast<unsigned>(packed.size()));
        out.append(packed);
    }
}

}  // namespace

std::vector<uint8_t> write_module(const Module& module) {
    const int instruments = static_cast<int>(module.instruments.size());
    check_head(module, instruments);
    // Every instrument is checked before the first byte is written; the + 1 gives messages the
    // numbering the cells use.
    for (int i = 0; i < instruments; ++i) check_instrument(module.instruments[i], i + 1);
    Writer out;
    write_head_to(out, module, instruments);
    for (const Instrument& instrument : module.instruments) write_instrument_to(out, instrument);
    // bytes() returns a reference, so without the move the whole buffer would be copied.
    return std::move(out.bytes());
}

// `instruments` goes into the header and bounds the instrument numbers in the cells, so exactly
// that many write_instrument results must follow.
std::vector<uint8_t> write_head(const Module& module, int instruments) {
    check_head(module, instruments);
    Writer out;
    write_head_to(out, module, instruments);
    return std::move(out.bytes());
}

// `number` appears in error messages only and does not affect the bytes, so the caller alone is
// responsible for joining the pieces in order.
std::vector<uint8_t> write_instrument(const Instrument& instrument, int number) {
    check_instrument(instrument, number);
    Writer out;
    write_instrument_to(out, instrument);
    return std::move(out.bytes());
}

}  // namespace xm
