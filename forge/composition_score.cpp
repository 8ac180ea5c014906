// The score: positions of position_rows() rows over the module's patterns
// (one pattern per position), and the writing helpers the sections use.
#include "forge/composition_score.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace music {
namespace {

// Fills an XM module cell by cell: the constructor lays out one empty pattern per position, the
// section writers add notes through cell(), and finish() scales the volumes and hands the module
// over. Pad state carries from one pad_chords() call to the next, so those calls have to come in
// playing order. pad_ramp() has to follow the pad_chords() of its position, because it reads the
// notes written there and the starting state recorded with them.
constexpr uint8_t set_panning = 0x08;         // XM effect 8xx
constexpr uint8_t key_off_note = 97;
constexpr uint8_t pad_panning[3] = {0x48, 0x80, 0xB8};
constexpr uint8_t lead_panning = 0x68, echo_panning = 0xC8;

struct NamedChord {
    std::string_view name;
    Chord chord;
};

// The song's chords in A minor, voiced to move little from one to the next.
constexpr NamedChord chords[] = {
    {"Am", {A1, {A3, C4, E4}, {A3, C4, E4, A4}}},
    {"F", {F1, {A3, C4, F4}, {F3, A3, C4, F4}}},
    {"C", {C2, {G3, C4, E4}, {G3, C4, E4, G4}}},
    {"G", {G1, {G3, B3, D4}, {G3, B3, D4, G4}}},
    {"Dm", {D2, {A3, D4, F4}, {A3, D4, F4, A4}}},
    {"Em", {E2, {G3, B3, E4}, {G3, B3, E4, G4}}},
    {"E", {E2, {Gs3, B3, E4}, {Gs3, B3, E4, Gs4}}},
};

// The volume column sets a volume with 0x10 to 0x50, so 40 becomes 0x38. Clamping keeps a loud
// value from turning into one of the column's commands above 0x50.
uint8_t volume_byte(int volume) { return static_cast<uint8_t>(0x10 + std::clamp(volume, 0, 64)); }

}  // namespace

Chord chord(std::string_view name) {
    for (const NamedChord& named : chords)
        if (named.name == name) return named.chord;
    std::fprintf(stderr, "zandrik-forge: the score names an unknown chord \"%.*s\"\n", static_cast<int>(name.size()),
                 name.data());
    std::exit(1);
}

Score::Score() {
    module_.name = "Zandrik";
    module_.channels = channel_count;
    module_.restart_position = 0;
    module_.default_speed = speed;
    module_.default_bpm = bpm;
    module_.linear_frequencies = true;
    for (int position = 0; position < song_length; ++position) {
        xm::Pattern pattern;
        pattern.rows = position_rows(position);
        pattern.cells.resize(static_cast<std::size_t>(pattern.rows) * channel_count);
        module_.patterns.push_back(std::move(pattern));
        // Every pattern is ordered exactly once, so a position number is also its pattern index;
        // cell() and finish() depend on that.
        module_.orders.push_back(static_cast<uint8_t>(position));
    }
}

xm::Cell& Score::cell(int position, int row, int channel) {
    // Rows past the end of a position run on into the next ones, so echoes
    // and tails can cross a pattern boundary; past the song's end they wrap.
    position %= song_length;
    // With 64-row positions, row 70 of position 2 becomes row 6 of position 3.
    while (row >= position_rows(position)) {
        row -= position_rows(position);
        position = (position + 1) % song_length;
    }
    return module_.patterns[position].at(row, channel, channel_count);
}

bool Score::has_note(int position, int row, int channel) const {
    const xm::Pattern& pattern = module_.patterns[position];
    // Unlike cell(), a row outside the pattern is not carried into the next one; it simply holds
    // no note.
    if (row < 0 || row >= pattern.rows) return false;
    const uint8_t note = pattern.cells[static_cast<std::size_t>(row) * channel_count + channel].note;
    return note != 0 && note != key_off_note;
}

void Score::play(int position, int row, int channel, int note, uint8_t instrument, int volume, uint8_t effect,
                 uint8_t parameter) {
    xm::Cell& target = cell(position, row, channel);
    target.note = static_cast<uint8_t>(note);
    target.instrument = instrument;
    target.volume = volume_byte(volume);
    // With both left at zero, an effect already in the cell survives the new note.
    if (effect != 0 || parameter != 0) {
        target.effect = effect;
        target.parameter = parameter;
    }
}

// Writing order does not matter here: play() replaces a key-off written earlier, and a key-off
// never replaces a note.
void Score::key_off(int position, int row, int channel) {
    xm::Cell& target = cell(position, row, channel);
    if (target.note != 0) return;  // a new note there ends the old one anyway
    target.note = key_off_note;
}

void Score::set_volume(int position, int row, int channel, int volume) {
    cell(position, row, channel).volume = volume_byte(volume);
}

void Score::set_effect(int position, int row, int channel, uint8_t effect, uint8_t parameter) {
    xm::Cell& target = cell(position, row, channel);
    target.effect = effect;
    target.parameter = parameter;
}

void Score::pad_chords(int position, const Progression& progression, int volume, uint8_t instrument,
                       int bars_per_chord) {
    const int chord_count = 4 / bars_per_chord;
    // Recorded before any chord is written, so pad_ramp() knows which sets still ring from the
    // position before.
    sounding_at_start_[position] = set_sounding_;
    if (first_pad_set_ < 0) first_pad_set_ = pad_set_;
    for (int i = 0; i < chord_count; ++i) {
        const int row = i * 16 * bars_per_chord;
        if (row >= position_rows(position)) break;  // a short position holds only its first chords
        // Only chords within this call are compared; a chord that repeats the last one of the
        // previous position is struck again, on the other set.
        if (i > 0 && progression[i] == progression[i - 1]) continue;  // the same chord rings on
        const int other = 1 - pad_set_;
        // If set 0 played the last chord, pad_set_ is now 1: set 0 is keyed off on the row where
        // set 1 starts, so its release overlaps the new chord.
        if (set_sounding_[other])
            for (int voice = 0; voice < 3; ++voice) key_off(position, row, pad_channel + other * 3 + voice);
        const Chord harmony = chord(progression[i]);
        for (int voice = 0; voice < 3; ++voice)
            play(position, row, pad_channel + pad_set_ * 3 + voice, harmony.pad[voice], instrument, volume,
                 set_panning, pad_panning[voice]);
        set_sounding_[pad_set_] = true;
        set_sounding_[other] = false;
        pad_set_ = other;
    }
}

void Score::pad_ramp(int position, int from_volume, int to_volume) {
    for (int channel = pad_channel; channel < pad_channel + 6; ++channel) {
        // Channels 0 to 2 of the pad group belong to set 0 and 3 to 5 to set 1, hence the division
        // by 3.
        bool held = sounding_at_start_[position][(channel - pad_channel) / 3];
        const int rows = position_rows(position);
        for (int row = 0; row < rows; ++row) {
            const uint8_t note = cell(position, row, channel).note;
            if (note == key_off_note) held = false;
            else if (note != 0) held = true;
            // The ramp stops just short of its target: from 20 to 52 over 64 rows, the last write
            // at row 62 gives 20 + 32 * 62 / 64 = 51. The note rows are included, so the ramp
            // replaces the volume pad_chords() gave them.
            if (held && row % 2 == 0)
                set_volume(position, row, channel, from_volume + (to_volume - from_volume) * row / rows);
        }
    }
}

void Score::melody(int position, int channel, uint8_t instrument, const std::vector<MelodyNote>& notes,
                   int echo_channel, int echo_delay) {
    // Notes have to be sorted by row, since the key-off test looks only at the following one. The
    // echo repeats the whole line, key-offs included, and may spill into the next position.
    auto write_line = [&](int target, int delay, int volume_percent, uint8_t panning) {
        for (const MelodyNote& note : notes) {
            const int start = note.row + delay;
            play(position, start, target, note.note, instrument, note.volume * volume_percent / 100, set_panning, panning);
        }
        // Key off each note after its length unless the next note already starts there.
        for (auto it = notes.begin(); it != notes.end(); ++it) {
            const int end = it->row + it->length;
            const auto next = it + 1;
            // A note at row 0 of length 6 is keyed off at row 6 if the next starts at row 8; if
            // the next starts at row 6 or earlier, that note cuts it off.
            if (next != notes.end() && next->row <= end) continue;
            key_off(position, end + delay, target);
        }
    };
    write_line(channel, 0, 100, lead_panning);
    // At 42 percent the default volume of 48 becomes 20.
    if (echo_channel >= 0) write_line(echo_channel, echo_delay, 42, echo_panning);
}

void Score::arpeggio(int position, const Progression& progression, int step, int volume, int first_row,
                     int last_row, int octave) {
    last_row = std::min(last_row, position_rows(position));
    for (int row = first_row; row < last_row; row += step) {
        const Chord harmony = chord(progression[row / 16]);
        // The index counts from row 0, not from first_row, so a late entry joins the figure
        // midway: with step 2, starting at row 2 begins on the second tone.
        const int index = (row / step) % 4;
        // Rows off the beat lose a quarter: volume 40 stays 40 on row 4 but drops to 30 on row 6.
        const int accent = row % 4 == 0 ? 0 : -volume / 4;
        play(position, row, pluck_channel, harmony.arp[index] + 12 * octave, pluck, volume + accent);
    }
}

xm::Module Score::finish(std::span<const int> mix_percent) {
    // Volumes follow the instrument last started in their channel, in playing
    // order (the orders run through the patterns one by one).
    std::vector<uint8_t> instrument_of(channel_count, 0);
    for (xm::Pattern& pattern : module_.patterns)
        for (int row = 0; row < pattern.rows; ++row)
            for (int channel = 0; channel < channel_count; ++channel) {
                xm::Cell& target = pattern.at(row, channel, channel_count);
                // Updated before scaling, so a note's own volume already uses its new instrument,
                // while later volume changes without an instrument inherit it.
                if (target.instrument != 0) instrument_of[channel] = target.instrument;
                const int instrument = instrument_of[channel];
                const bool sets_volume = target.volume >= 0x10 && target.volume <= 0x50;
                if (!sets_volume || instrument == 0 || instrument > static_cast<int>(mix_percent.size())) continue;
                // A volume of 40 at 75 percent becomes 30; percentages above 100 can raise it to
                // 64 at most.
                target.volume = volume_byte((target.volume - 0x10) * mix_percent[instrument - 1] / 100);
            }
    return std::move(module_);
}

}  // namespace music
