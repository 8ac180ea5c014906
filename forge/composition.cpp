// The song, section by section. Everything is in A minor; each section has
// its own four-chord progression, groove and lead voice, and every section
// change falls on the start of a position, where the show changes parts.
//
//   0-7   opening: pads from silence, the bell states the motif, hold, rise, peak, fall
//         (5 and 6 two bars long, 7 three, so the white-out and the fall stay short)
//   8-10  the beat drops in
//   11-15 3D flight: driving four-to-the-floor, rolling bass, the flight theme
//   16-19 rings: broken beat, bouncing plucks
//   20-24 light rays: half-time, long lead lines
//   25-26 picture sequence: a hit on every beat
//   27-30 shades, 31-33 colour waves, 34-35 fog: ambient, no kick
//   36-39 finale: everything, the motif returns, a cadence back to the start
#include "forge/composition.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "forge/composition_score.h"
#include "forge/cue_sheet.h"
#include "forge/synth.h"

namespace music {
namespace {

// An extended effect packs two things into its parameter: the high nibble picks the slide
// direction, the low nibble its size. The sections join them with |, as in fine_slide_up | 4 =
// 0x14, so a size has to stay within 0 to 15.
constexpr uint8_t extended_effect = 0x0E;  // XM Exy
constexpr uint8_t fine_slide_up = 0x10;    // E1x: up x/16 semitone once per row
constexpr uint8_t fine_slide_down = 0x20;  // E2x

// The motif: stated by the bell in the opening, returning in the finale.
// One note every 8 rows over a bar each of Am, F, C and G.
constexpr int motif[8] = {A4, C5, E5, D5, C5, B4, G4, A4};

// Eight notes of 8 rows fill 64 rows, so this suits only positions of full length. The octave
// argument moves the whole line by 12 semitones per step: 0 leaves it starting on A4, 1 starts it
// on A5.
void motif_line(Score& score, int position, int channel, uint8_t instrument, int octave, int volume, int echo) {
    std::vector<MelodyNote> notes;
    for (int i = 0; i < 8; ++i) notes.push_back({i * 8, motif[i] + 12 * octave, 8, volume});
    score.melody(position, channel, instrument, notes, echo);
}

// ---- drums ------------------------------------------------------------------

void four_to_the_floor(Score& score, int position, int volume = 64, int last_row = rows_per_position) {
    for (int row = 0; row < last_row; row += 4) score.play(position, row, kick_channel, C4, kick, volume);
}

// Rows 4, 12, 20 and so on are the second and fourth beats of each 16-row bar. The last_row bound
// is exclusive, which lets a caller clear the end of a position for a roll on the same channel.
void backbeat(Score& score, int position, uint8_t instrument, int volume, int last_row = rows_per_position) {
    for (int row = 4; row < last_row; row += 8) score.play(position, row, snare_channel, C4, instrument, volume);
}

// Closed hats: offbeat eighths only, or every sixteenth with the offbeats accented.
void hats(Score& score, int position, bool sixteenths, int volume, int last_row = rows_per_position) {
    // Rows 2, 6, 10 and so on take the full volume. In sixteenths mode the rows on the beat get
    // three fifths and the odd rows two fifths, in integer arithmetic: a volume of 30 gives 18 and
    // 12.
    for (int row = 0; row < last_row; ++row) {
        const bool offbeat = row % 4 == 2;
        if (offbeat)
            score.play(position, row, hat_channel, C4, closed_hat, volume);
        else if (sixteenths)
            score.play(position, row, hat_channel, C4, closed_hat, volume * (row % 2 == 0 ? 3 : 2) / 5);
    }
}

void open_hats(Score& score, int position, int volume, int last_row = rows_per_position) {
    for (int row = 2; row < last_row; row += 4) score.play(position, row, cymbal_channel, C4, open_hat, volume);
}

// Crashes share the cymbal channel with the open hats. The hats fall on rows with row % 4 == 2 and
// the sections put crashes on multiples of 4, so the two never claim the same cell.
void crash_at(Score& score, int position, int row, int volume) {
    score.play(position, row, cymbal_channel, C4, crash, volume);
}

// A snare roll rising in volume, eighths then sixteenths.
void snare_roll(Score& score, int position, int first_row, int last_row, int from_volume, int to_volume) {
    // The step is two rows before the middle and one row from it on. A roll from 48 to 64 has its
    // middle at 56 and hits 48, 50, 52, 54, then each row from 56 to 63. The volume approaches
    // to_volume without reaching it: from 18 to 54, row 63 gets 18 + 36 * 15 / 16 = 51.
    const int middle = (first_row + last_row) / 2;
    for (int row = first_row; row < last_row; row += row < middle ? 2 : 1)
        score.play(position, row, snare_channel, C4, snare,
                   from_volume + (to_volume - from_volume) * (row - first_row) / (last_row - first_row));
}

// ---- bass -------------------------------------------------------------------

enum class BassStyle { long_notes, offbeat, rolling, eighths, broken };

// Writes one bar of the chosen pattern per chord, with the chord's bass note as root. Patterns are
// given in rows relative to the bar, and the lambda below turns them into rows of the position.
void bass_line(Score& score, int position, const Progression& chords, BassStyle style, int volume,
               int last_row = rows_per_position) {
    // Callers may leave last_row at its default even for the shortened positions 5, 6 and 7; this
    // cut is what keeps the later bars from being written past their ends.
    last_row = std::min(last_row, position_rows(position));
    for (int bar = 0; bar < 4; ++bar) {
        const int root = chord(chords[bar]).bass;
        const int start = bar * 16;
        if (start >= last_row) break;
        // A length of 0 writes no key-off, so the note sounds on until something else ends it. The
        // bound is checked for the note but not for its key-off: the last sixteenth of the rolling
        // pattern in the fourth bar asks for one at 48 + 15 + 1 = 64. Calls go in row order
        // because a key-off often falls on the row where the next note starts.
        auto note = [&](int row, int pitch, int length, int level) {
            if (start + row >= last_row) return;
            score.play(position, start + row, bass_channel, pitch, bass, level);
            if (length > 0) score.key_off(position, start + row + length, bass_channel);
        };
        switch (style) {
            // A chord repeated from the bar before is held instead of struck again: F, F, G, G
            // gives notes at rows 0 and 32 only. The break leaves the switch, not the loop over
            // bars. The comparison stops at the position's edge, so the first bar is struck in any
            // case.
            case BassStyle::long_notes:
                if (bar > 0 && chords[bar] == chords[bar - 1]) break;
                note(0, root, 0, volume);
                break;
            case BassStyle::offbeat:
                for (int beat = 0; beat < 4; ++beat) note(beat * 4 + 2, root, 2, volume);
                break;
            // The first sixteenth of each beat stays empty, which leaves the row to the kick in
            // the flight section. The other three follow with the middle one loudest, 40, 50, 40
            // for a volume of 50, and the last one of the bar jumps an octave.
            case BassStyle::rolling:
                for (int beat = 0; beat < 4; ++beat)
                    for (int sixteenth = 1; sixteenth < 4; ++sixteenth)
                        note(beat * 4 + sixteenth, sixteenth == 3 && beat == 3 ? root + 12 : root, 1,
                             sixteenth == 2 ? volume : volume * 4 / 5);
                break;
            // The fourth and eighth notes of the bar, rows 6 and 14, go up an octave. Notes on the
            // beat are softened to four fifths and those between keep the full volume, so 48
            // becomes 38 on the beat.
            case BassStyle::eighths:
                for (int eighth = 0; eighth < 8; ++eighth)
                    note(eighth * 2, eighth % 4 == 3 ? root + 12 : root, 1, eighth % 2 ? volume : volume * 4 / 5);
                break;
            // Rows 0, 6 and 10 are the ones the kick plays in rings, so the two patterns lock
            // together there. Changing one without the other loosens the groove; rows 3 and 14
            // belong to the bass alone.
            case BassStyle::broken:
                note(0, root, 3, volume);
                note(3, root, 2, volume * 4 / 5);
                note(6, root + 12, 2, volume * 4 / 5);
                note(10, root, 3, volume);
                note(14, root + 12, 1, volume * 3 / 4);
                break;
        }
    }
}

// ---- the sections -----------------------------------------------------------

// Positions 0 to 3: pads out of silence, the bell's motif, a hold on A minor.
void opening_statement(Score& score) {
    // 0: pads out of silence.
    score.pad_chords(0, {"Am", "Am", "F", "F"}, 0, air_pad);
    // The pad levels are chained by hand from one position to the next: this ramp ends at 24,
    // where position 1 begins, and later 38 to 42 is followed by 42 to 46. Changing one end means
    // changing its neighbour too.
    score.pad_ramp(0, 0, 24);
    // One riser note starts at volume 0 and is never struck again; only its volume moves. It
    // climbs to 60 / 5 = 12 here, sinks from 12 to 5 through position 1, and ends with the key-off
    // at the start of position 2.
    score.play(0, 0, riser_channel, C2, riser, 0);
    for (int row = 4; row < 64; row += 4) score.set_volume(0, row, riser_channel, row / 5);

    // 1: the bell states the motif, one zone of the picture per note.
    score.pad_chords(1, {"Am", "F", "C", "G"}, 24, air_pad);
    score.pad_ramp(1, 24, 34);
    motif_line(score, 1, bell_channel, bell, 0, 34, bell_echo_channel);
    for (int row = 0; row < 64; row += 8) score.set_volume(1, row, riser_channel, 12 - row / 8);

    // 2: the saw pad and the bass come in under an answering phrase.
    score.pad_chords(2, {"Am", "F", "C", "G"}, 24);
    score.pad_ramp(2, 24, 38);
    score.key_off(2, 0, riser_channel);
    bass_line(score, 2, {"Am", "F", "C", "G"}, BassStyle::long_notes, 26);
    score.melody(2, bell_channel, bell,
                 {{0, E5, 16, 38}, {16, F5, 8, 36}, {24, E5, 8, 36}, {32, C5, 16, 40}, {48, D5, 8, 38}, {56, B4, 8, 38}},
                 bell_echo_channel);
    score.arpeggio(2, {"Am", "F", "C", "G"}, 2, 18, 32);

    // 3: a hold on A minor.
    score.pad_chords(3, {"Am", "Am", "Am", "Am"}, 40);
    bass_line(score, 3, {"Am", "Am", "Am", "Am"}, BassStyle::long_notes, 36);
    score.melody(3, bell_channel, bell,
                 {{0, A5, 16, 44}, {16, E5, 8, 40}, {24, C5, 8, 40}, {32, A4, 16, 44}, {48, E5, 8, 40}, {56, C5, 8, 40}},
                 bell_echo_channel);
    score.arpeggio(3, {"Am", "Am", "Am", "Am"}, 2, 22);
}

// Positions 4 and 5: the rise.
void opening_rise(Score& score) {
    // 4-5: the rise: noise sweeping up over both positions (96 rows, two
    // octaves), the arpeggio doubling its pace. Position 5 is two bars: the
    // picture stands near white from the end of 4 on.
    score.pad_chords(4, {"F", "F", "G", "G"}, 38);
    score.pad_ramp(4, 38, 42);
    bass_line(score, 4, {"F", "F", "G", "G"}, BassStyle::long_notes, 38);
    score.melody(4, bell_channel, bell, {{0, A4, 16, 44}, {16, C5, 16, 44}, {32, D5, 16, 46}, {48, G5, 16, 46}},
                 bell_echo_channel);
    score.arpeggio(4, {"F", "F", "G", "G"}, 2, 26);
    score.play(4, 0, riser_channel, C3, riser, 6);
    // The sweep is measured over both positions together, 64 + 32 = 96 rows, so that its volume
    // runs on evenly across the boundary instead of starting anew in position 5.
    const int rise_rows = position_rows(4) + position_rows(5);
    for (int position = 4; position <= 5; ++position)
        for (int row = 0; row < position_rows(position); ++row) {
            // The slide acts only on a row that carries it, so it is written on each one: 96 rows
            // of 4/16 semitone make the 24 semitones of the two octaves.
            score.set_effect(position, row, riser_channel, extended_effect, fine_slide_up | 4);
            const int along = (position - 4) * position_rows(4) + row;
            // Row 0 is left out because the note itself already sets volume 6 there. From then on
            // the level grows every fourth row: position 5 opens at 6 + 64 * 36 / 96 = 30, and the
            // last step, at 92 rows along, gives 40.
            if (row % 4 == 0 && along > 0) score.set_volume(position, row, riser_channel, 6 + along * 36 / rise_rows);
        }

    // Position 5 holds G under the rising bell, a dominant the peak resolves.
    score.pad_chords(5, {"G", "G", "G", "G"}, 42);
    score.pad_ramp(5, 42, 46);
    bass_line(score, 5, {"G", "G", "G", "G"}, BassStyle::eighths, 40);
    score.melody(5, bell_channel, bell,
                 {{0, A4, 8, 44}, {8, C5, 4, 42}, {12, E5, 4, 40}, {16, A5, 4, 36}, {20, C6, 4, 34},
                  {24, B5, 4, 34}, {28, D6, 4, 36}},
                 bell_echo_channel);
    score.arpeggio(5, {"G", "G", "G", "G"}, 1, 28);
}

// Positions 6 and 7: the peak and the fall.
void opening_peak_and_fall(Score& score) {
    // 6: the peak, two bars: the lead takes the motif's first half, the bell
    // doubles it an octave up.
    score.key_off(6, 0, riser_channel);
    score.pad_chords(6, {"Am", "F", "Am", "F"}, 46);
    bass_line(score, 6, {"Am", "F", "Am", "F"}, BassStyle::eighths, 44);
    // Four notes of 8 rows fill the 32 rows of this short position exactly. The bell works on a
    // copy, raised by 12 semitones and set to volume 34, so the list given to the lead stays as it
    // is.
    const std::vector<MelodyNote> first_half = {{0, A4, 8, 46}, {8, C5, 8, 46}, {16, E5, 8, 46}, {24, D5, 8, 46}};
    score.melody(6, lead_channel, lead, first_half, lead_echo_channel);
    std::vector<MelodyNote> doubled = first_half;
    for (MelodyNote& note : doubled) {
        note.note += 12;
        note.volume = 34;
    }
    score.melody(6, bell_channel, bell, doubled);
    score.arpeggio(6, {"Am", "F", "Am", "F"}, 1, 26, 0, 64, 1);

    // 7: the fall, three bars: the lead ends the motif and everything sinks
    // back home to A minor, the noise sweeping down.
    score.pad_chords(7, {"C", "G", "Am", "Am"}, 46);
    score.pad_ramp(7, 46, 10);
    bass_line(score, 7, {"C", "G", "Am", "Am"}, BassStyle::long_notes, 36);
    // The long-note style writes no key-off, so the A minor root struck at row 32 has to be
    // released by hand. Otherwise it would be left sounding up to the first bass note of position
    // 8, at row 2.
    score.key_off(7, 40, bass_channel);
    score.melody(7, lead_channel, lead, {{0, C5, 8, 44}, {8, B4, 8, 40}, {16, G4, 8, 36}, {24, A4, 20, 34}},
                 lead_echo_channel);
    score.melody(7, bell_channel, bell, {{0, E5, 16, 40}, {16, D5, 16, 36}, {32, C5, 16, 34}}, bell_echo_channel);
    score.arpeggio(7, {"C", "G", "Am", "Am"}, 2, 22, 0, 24);
    score.play(7, 0, riser_channel, C6, riser, 28);
    // The mirror image of the rise: 48 rows of 5/16 semitone bring the noise down 15 semitones
    // from C6, while the volume falls from 28 to 28 - 44 * 28 / 48 = 3. The note is still on when
    // the position ends; beat_drops_in releases it at the start of position 8.
    const int fall_rows = position_rows(7);
    for (int row = 0; row < fall_rows; ++row) {
        score.set_effect(7, row, riser_channel, extended_effect, fine_slide_down | 5);
        if (row % 4 == 0 && row > 0) score.set_volume(7, row, riser_channel, 28 - row * 28 / fall_rows);
    }
}

void opening(Score& score) {
    opening_statement(score);
    opening_rise(score);
    opening_peak_and_fall(score);
}

void beat_drops_in(Score& score) {
    const Progression chords = {"Am", "F", "C", "G"};
    // The groove thickens by position: offbeat hats and bass in 8, sixteenth hats and an
    // eighth-note bass in 9, open hats in 10. Those stop at row 48, where the snare roll into the
    // flight begins.
    for (int position = 8; position <= 10; ++position) {
        four_to_the_floor(score, position);
        backbeat(score, position, clap, 46);
        hats(score, position, position >= 9, 30);
        if (position == 10) open_hats(score, position, 20, 48);
        bass_line(score, position, chords, position == 8 ? BassStyle::offbeat : BassStyle::eighths, 48);
        score.pad_chords(position, chords, 34);
        score.arpeggio(position, chords, 1, 24);
    }
    crash_at(score, 8, 0, 48);
    score.key_off(8, 0, riser_channel);
    motif_line(score, 9, bell_channel, bell, 1, 30, bell_echo_channel);
    motif_line(score, 10, lead_channel, lead, 0, 44, lead_echo_channel);
    snare_roll(score, 10, 48, 64, 18, 54);
}

void flight(Score& score) {
    const Progression progressions[5] = {
        {"Am", "F", "C", "G"}, {"Am", "F", "C", "G"}, {"F", "G", "Em", "Am"}, {"F", "G", "Em", "Am"}, {"Dm", "F", "G", "G"}};
    for (int i = 0; i < 5; ++i) {
        const int position = 11 + i;
        const Progression& chords = progressions[i];
        four_to_the_floor(score, position);
        // In position 15 the backbeat ends at row 48 because the roll takes over the same channel
        // from there.
        backbeat(score, position, snare, 52, position == 15 ? 48 : 64);
        hats(score, position, true, 28);
        open_hats(score, position, 22);
        bass_line(score, position, chords, BassStyle::rolling, 50);
        score.pad_chords(position, chords, 32);
        score.arpeggio(position, chords, 1, 28, 0, 64, i >= 2 ? 1 : 0);
    }
    for (int position : {11, 13, 15}) crash_at(score, position, 0, 50);

    score.melody(11, bell_channel, bell, {{0, E5, 16, 30}, {24, C5, 8, 28}, {32, G5, 16, 30}, {56, B4, 8, 28}},
                 bell_echo_channel);
    score.melody(12, lead_channel, lead,
                 {{0, E5, 6}, {6, D5, 2}, {8, C5, 4}, {12, A4, 4}, {16, C5, 6}, {22, A4, 2}, {24, F5, 8},
                  {32, E5, 6}, {38, D5, 2}, {40, C5, 4}, {44, G4, 4}, {48, B4, 6}, {54, C5, 2}, {56, D5, 8}},
                 lead_echo_channel);
    // Positions 13 and 14 share one progression, so one melody fits both. A fourth value in a note
    // sets its own volume; notes without it take the default.
    for (int position : {13, 14})
        score.melody(position, lead_channel, lead,
                     {{0, A4, 6}, {6, C5, 2}, {8, F5, 8}, {16, D5, 6}, {22, B4, 2}, {24, G5, 8}, {32, E5, 6},
                      {38, G5, 2}, {40, B5, 8}, {48, A5, 12, 50}, {60, E5, 4}},
                     lead_echo_channel);
    score.melody(15, lead_channel, lead,
                 {{0, A5, 8, 52}, {8, F5, 8}, {16, A5, 6, 52}, {22, C6, 2}, {24, A5, 8}, {32, B5, 8, 52},
                  {40, D6, 8, 52}, {48, B5, 4}, {52, G5, 4}, {56, D6, 6, 54}},
                 lead_echo_channel);
    // The roll stops short at row 60 so that the crash lands alone on the last beat. The riser is
    // released on the same row, after 60 rows of 6/16 semitone, or 22.5 semitones, and a climb in
    // volume from 4 to 37.
    snare_roll(score, 15, 48, 60, 20, 56);
    crash_at(score, 15, 60, 56);
    score.play(15, 0, riser_channel, C3, riser, 4);
    for (int row = 0; row < 60; ++row) {
        score.set_effect(15, row, riser_channel, extended_effect, fine_slide_up | 6);
        if (row % 4 == 0 && row > 0) score.set_volume(15, row, riser_channel, 4 + row * 36 / 60);
    }
    score.key_off(15, 60, riser_channel);
}

void rings(Score& score) {
    const Progression progressions[4] = {
        {"F", "C", "G", "Am"}, {"F", "C", "G", "Am"}, {"Dm", "Am", "F", "E"}, {"Dm", "Am", "F", "E"}};
    for (int i = 0; i < 4; ++i) {
        const int position = 16 + i;
        const Progression& chords = progressions[i];
        // The kick strikes rows 0, 6 and 10 of each bar, the first one hardest, while the
        // backbeat's snare on rows 4 and 12 holds the pulse between them.
        for (int bar = 0; bar < 4; ++bar)
            for (int row : {0, 6, 10}) score.play(position, bar * 16 + row, kick_channel, C4, kick, row == 0 ? 64 : 54);
        backbeat(score, position, snare, 50);
        hats(score, position, true, 26);
        bass_line(score, position, chords, BassStyle::broken, 50);
        score.pad_chords(position, chords, 30);
        score.arpeggio(position, chords, i % 2 == 0 ? 1 : 2, 34, 0, 64, 1);
    }
    crash_at(score, 16, 0, 46);
    score.melody(16, bell_channel, bell,
                 {{0, A5, 3, 30}, {3, F5, 3, 26}, {6, C5, 4, 26}, {16, G5, 3, 30}, {19, E5, 3, 26}, {22, C5, 4, 26},
                  {32, B5, 3, 30}, {35, G5, 3, 26}, {38, D5, 4, 26}, {48, C6, 3, 30}, {51, A5, 3, 26}, {54, E5, 4, 26}},
                 bell_echo_channel);
    score.melody(17, lead_channel, lead,
                 {{0, C5, 8}, {8, A4, 8}, {16, E5, 8}, {24, G5, 8}, {32, D5, 12}, {44, B4, 4}, {48, C5, 8}, {56, E5, 8}},
                 lead_echo_channel);
    score.melody(18, lead_channel, lead, {{0, A5, 16}, {16, E5, 16}, {32, F5, 8}, {40, A5, 8}, {48, Gs5, 16}},
                 lead_echo_channel);
    score.melody(19, lead_channel, lead,
                 {{0, F5, 8}, {8, D5, 8}, {16, E5, 8}, {24, C5, 8}, {32, A4, 8}, {40, C5, 8}, {48, B4, 8}, {56, Gs4, 8}},
                 lead_echo_channel);
}

void light_rays(Score& score) {
    // Half time: the snare on the third beat, chords two bars long.
    const Progression progressions[5] = {
        {"Am", "Am", "F", "F"}, {"C", "C", "G", "G"}, {"Am", "Am", "F", "F"}, {"C", "C", "G", "G"}, {"F", "F", "E", "E"}};
    for (int i = 0; i < 5; ++i) {
        const int position = 20 + i;
        const Progression& chords = progressions[i];
        // One snare per bar, on row 8, replaces the usual two on rows 4 and 12, and that alone
        // makes the tempo feel halved. The closed hats skip row 14, where the open hat sounds
        // instead, and are louder on rows 2, 6 and 10.
        for (int bar = 0; bar < 4; ++bar) {
            score.play(position, bar * 16, kick_channel, C4, kick, 62);
            score.play(position, bar * 16 + 11, kick_channel, C4, kick, 50);
            score.play(position, bar * 16 + 8, snare_channel, C4, snare, 56);
            score.play(position, bar * 16 + 14, cymbal_channel, C4, open_hat, 20);
            for (int row = 0; row < 16; row += 2)
                if (row != 14) score.play(position, bar * 16 + row, hat_channel, C4, closed_hat, row % 4 == 2 ? 24 : 16);
        }
        // This does not use the long-note bass style, which would hold a repeated chord for two
        // bars. Here each bar strikes its root again, even under the same chord, and releases it
        // after 14 rows, leaving a gap of two before the next.
        for (int bar = 0; bar < 4; ++bar) {
            score.play(position, bar * 16, bass_channel, chord(chords[bar]).bass, bass, 46);
            score.key_off(position, bar * 16 + 14, bass_channel);
        }
        score.pad_chords(position, chords, 40, pad, 2);
        score.arpeggio(position, chords, 4, 22, 0, 64, 1);
    }
    crash_at(score, 20, 0, 44);
    const int echo = 6;  // a dotted eighth at half time
    score.melody(20, lead_channel, lead,
                 {{0, A4, 12}, {12, C5, 4}, {16, E5, 16}, {32, F5, 8}, {40, E5, 8}, {48, C5, 16}}, lead_echo_channel, echo);
    score.melody(21, lead_channel, lead,
                 {{0, E5, 12}, {12, D5, 4}, {16, C5, 16}, {32, D5, 8}, {40, B4, 8}, {48, G4, 16}}, lead_echo_channel, echo);
    score.melody(22, lead_channel, lead,
                 {{0, A4, 8}, {8, E5, 8}, {16, A5, 16}, {32, G5, 8}, {40, F5, 8}, {48, C5, 16}}, lead_echo_channel, echo);
    score.melody(23, lead_channel, lead, {{0, E5, 8}, {8, G5, 8}, {16, E5, 16}, {32, D5, 16}, {48, B4, 16}},
                 lead_echo_channel, echo);
    score.melody(24, lead_channel, lead, {{0, A4, 16}, {16, C5, 16}, {32, B4, 16}, {48, Gs4, 8}, {56, B4, 8}},
                 lead_echo_channel, echo);
}

void picture_sequence(Score& score) {
    const Progression chords = {"Am", "F", "C", "G"};
    // On top of the groove, the bell walks through the four arpeggio tones of each bar's chord,
    // one per beat and an octave up. Row 20, for instance, is the second beat of the second bar:
    // chord F, tone index 1.
    for (int position = 25; position <= 26; ++position) {
        four_to_the_floor(score, position);
        backbeat(score, position, clap, 50);
        hats(score, position, false, 30);
        open_hats(score, position, 20);
        bass_line(score, position, chords, BassStyle::eighths, 50);
        score.pad_chords(position, chords, 28);
        score.arpeggio(position, chords, 1, 24);
        // The bell rings a chord tone on every beat, with every new picture.
        for (int row = 0; row < 64; row += 4)
            score.play(position, row, bell_channel, chord(chords[row / 16]).arp[(row / 4) % 4] + 12, bell, 30);
    }
    crash_at(score, 25, 0, 48);
    // The bell notes above are single plays without key-offs. The last one, struck at row 60, is
    // released here just before the bell takes up its slow line in position 27.
    score.key_off(26, 63, bell_channel);
}

void ambient(Score& score) {
    // Shades, colour waves and fog: the air pad, the bell with a long echo,
    // slow bass, wind from the noise band; no kick.
    const Progression progressions[9] = {
        {"Am", "Am", "Em", "Em"}, {"F", "F", "C", "C"}, {"Am", "Am", "Em", "Em"}, {"F", "F", "G", "G"},
        {"Dm", "Dm", "Am", "Am"}, {"F", "F", "C", "C"}, {"Dm", "Dm", "E", "E"},
        {"Am", "Am", "F", "F"},   {"G", "G", "E", "E"}};
    for (int i = 0; i < 9; ++i) {
        const int position = 27 + i;
        const Progression& chords = progressions[i];
        score.pad_chords(position, chords, 44, air_pad, 2);
        bass_line(score, position, chords, BassStyle::long_notes, 30);
        // The arpeggio tells the three parts apart: sparse under the shades (27 to 30), denser and
        // joined by soft hats under the colour waves (31 to 33), and absent in the fog (34 and
        // 35).
        if (position <= 30) score.arpeggio(position, chords, 4, 16, 0, 64, 1);
        if (position >= 31 && position <= 33) {
            score.arpeggio(position, chords, 2, 24, 0, 64, 1);
            for (int row = 0; row < 64; row += 2) score.play(position, row, hat_channel, C4, closed_hat, row % 4 ? 18 : 10);
        }
    }
    crash_at(score, 27, 0, 30);
    // This single note is the wind under seven positions. It is softened from 10 to 7 when the
    // colour waves begin and released near the end of position 33, which frees the channel for the
    // fog's own sweep.
    score.play(27, 0, riser_channel, C2, riser, 10);
    score.set_volume(31, 0, riser_channel, 7);
    score.key_off(33, 62, riser_channel);

    const int echo = 6;
    score.melody(27, bell_channel, bell, {{0, E5, 16, 36}, {24, A5, 8, 30}, {32, G5, 16, 36}, {56, B4, 8, 28}},
                 bell_echo_channel, echo);
    score.melody(28, bell_channel, bell, {{0, C5, 16, 36}, {16, A4, 8, 30}, {32, E5, 24, 36}, {56, G4, 8, 28}},
                 bell_echo_channel, echo);
    score.melody(29, bell_channel, bell, {{0, A5, 16, 34}, {16, E5, 8, 32}, {24, C6, 8, 30}, {32, B5, 24, 34}},
                 bell_echo_channel, echo);
    score.melody(30, bell_channel, bell, {{0, A5, 12, 34}, {12, F5, 4, 30}, {16, C5, 16, 32}, {32, D5, 16, 32}, {48, B4, 16, 30}},
                 bell_echo_channel, echo);
    score.melody(31, bell_channel, bell, {{0, F5, 8, 34}, {8, A5, 8, 32}, {16, D6, 16, 34}, {32, E5, 8, 32}, {40, C5, 8, 30}, {48, A4, 16, 32}},
                 bell_echo_channel, echo);
    score.melody(32, lead_channel, lead, {{0, A4, 16, 30}, {16, C5, 16, 30}, {32, E5, 16, 32}, {48, G5, 16, 30}},
                 lead_echo_channel, echo);
    score.melody(33, bell_channel, bell, {{0, F5, 16, 34}, {16, A5, 16, 32}, {32, Gs5, 16, 34}, {48, B5, 16, 32}},
                 bell_echo_channel, echo);
    // Fog: a slow noise sweep rising over both positions into the finale.
    score.melody(34, bell_channel, bell, {{0, A5, 16, 30}, {32, C6, 16, 30}}, bell_echo_channel, echo);
    score.melody(35, bell_channel, bell, {{0, B5, 16, 32}, {32, Gs5, 16, 32}}, bell_echo_channel, echo);
    score.play(34, 0, riser_channel, C2, riser, 8);
    // Both positions count as one span of 128 rows: 2/16 semitone per row lifts the noise by 16
    // semitones, and position 35 opens at volume 8 + 64 * 34 / 128 = 25. The note is left sounding
    // on purpose of the transition; finale releases it on its first row.
    for (int position = 34; position <= 35; ++position)
        for (int row = 0; row < 64; ++row) {
            score.set_effect(position, row, riser_channel, extended_effect, fine_slide_up | 2);
            if (row % 4 == 0 && (position > 34 || row > 0))
                score.set_volume(position, row, riser_channel, 8 + ((position - 34) * 64 + row) * 34 / 128);
        }
    snare_roll(score, 35, 48, 64, 14, 50);
}

void finale(Score& score) {
    const Progression progressions[4] = {{"Am", "F", "C", "G"}, {"Am", "F", "C", "G"}, {"F", "G", "Em", "Am"}, {"F", "G", "E", "Am"}};
    for (int i = 0; i < 4; ++i) {
        const int position = 36 + i;
        const Progression& chords = progressions[i];
        // With 48 here, the bass line, hats and arpeggio of position 39 stop after three bars, so
        // the fourth is free for the closing chord. The other three positions run their full 64
        // rows.
        const int last = position == 39 ? 48 : 64;  // the beat stops for the last chord
        four_to_the_floor(score, position, 64, last + 1);
        backbeat(score, position, clap, 40, last);
        backbeat(score, position, snare, 40, last);
        hats(score, position, true, 28, last);
        open_hats(score, position, 22, last);
        bass_line(score, position, chords, BassStyle::eighths, 52, last);
        score.pad_chords(position, chords, 38);
        score.arpeggio(position, chords, 1, 28, 0, last, i >= 2 ? 1 : 0);
    }
    score.key_off(36, 0, riser_channel);
    for (int position : {36, 38}) crash_at(score, position, 0, 46);

    // The motif returns in the lead, the bell an octave above.
    motif_line(score, 36, lead_channel, lead, 0, 52, lead_echo_channel);
    motif_line(score, 36, bell_channel, bell, 1, 28, -1);
    // The same line as in position 12, over the same chords; position 38 likewise repeats the
    // flight theme of 13 and 14 with a slightly louder long note. A change to either progression
    // has to suit both places.
    score.melody(37, lead_channel, lead,
                 {{0, E5, 6}, {6, D5, 2}, {8, C5, 4}, {12, A4, 4}, {16, C5, 6}, {22, A4, 2}, {24, F5, 8},
                  {32, E5, 6}, {38, D5, 2}, {40, C5, 4}, {44, G4, 4}, {48, B4, 6}, {54, C5, 2}, {56, D5, 8}},
                 lead_echo_channel);
    motif_line(score, 37, bell_channel, bell, 1, 26, -1);
    score.melody(38, lead_channel, lead,
                 {{0, A4, 6}, {6, C5, 2}, {8, F5, 8}, {16, D5, 6}, {22, B4, 2}, {24, G5, 8}, {32, E5, 6},
                  {38, G5, 2}, {40, B5, 8}, {48, A5, 12, 52}, {60, E5, 4}},
                 lead_echo_channel);
    score.play(37, 32, riser_channel, C3, riser, 4);
    // Half a semitone per row over 32 rows makes a rise of 16 semitones, with the volume going
    // from 4 to 4 + 28 * 30 / 32 = 30. The key-off at the start of position 38 ends it.
    for (int row = 32; row < 64; ++row) {
        score.set_effect(37, row, riser_channel, extended_effect, fine_slide_up | 8);
        if (row % 4 == 0 && row > 32) score.set_volume(37, row, riser_channel, 4 + (row - 32) * 30 / 32);
    }
    score.key_off(38, 0, riser_channel);

    // The cadence: F, G, E and home to A minor, the motif's first and last note.
    score.melody(39, lead_channel, lead,
                 {{0, A4, 8}, {8, C5, 8}, {16, B4, 8}, {24, D5, 8}, {32, Gs4, 8}, {40, B4, 8}, {48, A4, 14, 52}},
                 lead_echo_channel);
    score.melody(39, bell_channel, bell,
                 {{0, A5, 8, 28}, {8, C6, 8, 28}, {16, B5, 8, 28}, {24, D6, 8, 28}, {32, Gs5, 8, 28}, {40, B5, 8, 28},
                  {48, A5, 16, 36}});
    crash_at(score, 39, 48, 56);
    // The bass line stopped at row 48, its last key-off falling on row 47, so the final root is
    // placed by hand.
    score.play(39, 48, bass_channel, A1, bass, 52);
    // The loop covers the channels numbered from bass_channel up to, but not including,
    // riser_channel, and so depends on the order in which the channels are numbered. The bell is
    // spared because its last note is written to last until row 64.
    for (int channel = bass_channel; channel < riser_channel; ++channel)
        if (channel != bell_channel) score.key_off(39, 62, channel);
}

// The mixing desk: percent of the written volume per instrument, in the
// order of InstrumentNumber.
constexpr int mixing_desk[] = {
    85,   // kick
    120,  // snare
    125,  // clap
    150,  // closed hat
    150,  // open hat
    100,  // crash
    100,  // bass
    125,  // pad
    140,  // air pad
    120,  // lead
    125,  // pluck
    125,  // bell
    120,  // riser
};
// Instrument numbers start at 1 and riser is the highest, so its number equals the count of
// levels. An instrument added after it needs a new level and a new name in this check.
static_assert(std::size(mixing_desk) == riser, "one mixing level per instrument");

// The cues go into the cue channel. Each must land on a row where a drum or
// a lead voice starts a note, or the viewer would see an event nobody hears.
void place_cues(Score& score) {
    // Bass, pads, riser and the echo channels are left out: a note there alone does not count as
    // something a cue can be heard with.
    static constexpr int audible_channels[] = {kick_channel, snare_channel, hat_channel, cymbal_channel,
                                               lead_channel, pluck_channel, bell_channel};
    for (const Cue& cue : cue_sheet()) {
        // The position is tested first, so position_rows is not asked about a position beyond the
        // song. The row limit depends on the position: row 40 is valid in most of them but not in
        // position 5, which has only 32 rows.
        if (cue.position >= song_length || cue.row >= position_rows(cue.position)) {
            std::fprintf(stderr, "zandrik-forge: cue 0x%02X at position %d row %d lies past the end of its position\n",
                         cue.value, cue.position, cue.row);
            std::exit(1);
        }
        bool heard = false;
        for (int channel : audible_channels) heard = heard || score.has_note(cue.position, cue.row, channel);
        if (!heard) {
            std::fprintf(stderr, "zandrik-forge: cue 0x%02X at position %d row %d has no note to be heard with\n",
                         cue.value, cue.position, cue.row);
            std::exit(1);
        }
        // Only the effect and its parameter are written, and the rest of the cell stays as it was.
        // Two cues on the same row would share this cell, and the later one in the sheet would
        // replace the earlier.
        xm::Cell& cell = score.cell(cue.position, cue.row, cue_channel);
        cell.effect = xm::sync_effect;
        cell.parameter = cue.value;
    }
}

}  // namespace

// The sections come before place_cues because that step looks up the notes they have written, and
// the loop check needs the pads of the whole song. The module returned here has no instruments
// added by this function; compose appends them.
xm::Module compose_score() {
    Score score;
    opening(score);
    beat_drops_in(score);
    flight(score);
    rings(score);
    light_rays(score);
    picture_sequence(score);
    ambient(score);
    finale(score);
    place_cues(score);
    if (!score.pads_loop_cleanly()) {
        std::fprintf(stderr, "zandrik-forge: the song's last pad chord would be cut as it loops to the first\n");
        std::exit(1);
    }
    return score.finish(mixing_desk);
}

// Numbers count from 1 while the table counts from 0, hence the shift by one. The range check has
// to come first, since a number of 0 would otherwise read the entry before the table.
xm::Instrument make_instrument(int number) {
    // In the order of InstrumentNumber.
    static xm::Instrument (*const makers[])() = {
        synth::make_kick,     synth::make_snare, synth::make_clap,  synth::make_closed_hat, synth::make_open_hat,
        synth::make_crash,    synth::make_bass,  synth::make_pad,   synth::make_air_pad,    synth::make_lead,
        synth::make_pluck,    synth::make_bell,  synth::make_riser};
    static_assert(std::size(makers) == instrument_count, "one maker per instrument");
    if (number < 1 || number > instrument_count) {
        std::fprintf(stderr, "zandrik-forge: no instrument %d (1 to %d)\n", number, instrument_count);
        std::exit(1);
    }
    return makers[number - 1]();
}

xm::Module compose() {
    xm::Module module = compose_score();
    // Instruments are appended in ascending number, so that number n ends up as the nth one added,
    // matching the numbers the score's notes carry.
    for (int number = 1; number <= instrument_count; ++number) module.instruments.push_back(make_instrument(number));
    return module;
}

}  // namespace music
