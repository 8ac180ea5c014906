// The composer's tools: a score of positions and rows over the module's
// patterns, chords of A minor, and the writing of drum grooves, bass lines,
// pad chords, arpeggios and melodies into it.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "forge/composition.h"

namespace music {

// XM note numbers (C-0 = 1, C-4 = 49, A-4 = 58).
enum Note : int {
    E1 = 17, F1, Fs1, G1, Gs1, A1, As1, B1,
    C2, Cs2, D2, Ds2, E2, F2, Fs2, G2, Gs2, A2, As2, B2,
    C3, Cs3, D3, Ds3, E3, F3, Fs3, G3, Gs3, A3, As3, B3,
    C4, Cs4, D4, Ds4, E4, F4, Fs4, G4, Gs4, A4, As4, B4,
    C5, Cs5, D5, Ds5, E5, F5, Fs5, G5, Gs5, A5, As5, B5,
    C6, Cs6, D6, Ds6, E6,
};

struct Chord {
    int bass;                 // root in the bass register
    std::array<int, 3> pad;   // close voicing around A3..F4
    std::array<int, 4> arp;   // chord tones rising over an octave
};

// A chord of the song by name: "Am", "F", "C", "G", "Dm", "Em", "E".
Chord chord(std::string_view name);

// Four chords, one per bar of a position (or two per position, two bars each).
using Progression = std::array<std::string_view, 4>;

// One melody note: start row within the position, note, length in rows, volume 0..64.
struct MelodyNote {
    int row;
    int note;
    int length;
    int volume = 48;
};

class Score {
public:
    Score();

    xm::Cell& cell(int position, int row, int channel);
    // A note with its instrument and volume; effect and parameter optional.
    void play(int position, int row, int channel, int note, uint8_t instrument, int volume, uint8_t effect = 0,
              uint8_t parameter = 0);
    void key_off(int position, int row, int channel);
    void set_volume(int position, int row, int channel, int volume);
    void set_effect(int position, int row, int channel, uint8_t effect, uint8_t parameter);
    bool has_note(int position, int row, int channel) const;

    // Pad chords on the alternating channel sets, one chord per `bars_per_chord`
    // bars (1 or 2); each chord keys off the one before as it starts. A
    // position shorter than four bars plays only the chords that start in it.
    void pad_chords(int position, const Progression& chords, int volume, uint8_t instrument = pad,
                    int bars_per_chord = 1);
    // A pad volume ramp over the whole position on the pad channels that hold
    // a chord at each row; released chords fade on untouched.
    void pad_ramp(int position, int from_volume, int to_volume);
    // The set that holds the song's last chord is not the one that starts the
    // first: then, as the song loops, the last chord rings out under the first.
    bool pads_loop_cleanly() const { return first_pad_set_ != 1 - pad_set_; }

    // Melody on `channel`, each note keyed off after its length; with an echo
    // channel the line repeats `echo_delay` rows later, softer and panned apart.
    void melody(int position, int channel, uint8_t instrument, const std::vector<MelodyNote>& notes,
                int echo_channel = -1, int echo_delay = 3);

    // Arpeggio over the chords' tones every `step` rows from `first_row`, up
    // to `last_row` or the end of the position.
    void arpeggio(int position, const Progression& chords, int step, int volume, int first_row = 0,
                  int last_row = rows_per_position, int octave = 0);

    // Applies the mixing desk and moves the module out; the score is empty
    // afterwards. `mix_percent[i]` scales every volume the score wrote for
    // instrument i + 1, whether with a note or as a later change in its channel.
    xm::Module finish(std::span<const int> mix_percent);

private:
    int pad_set_ = 0;                    // the set of pad channels that plays the next chord
    int first_pad_set_ = -1;             // the set of the song's first chord
    std::array<bool, 2> set_sounding_{};
    std::array<std::array<bool, 2>, song_length> sounding_at_start_{};  // per position, before its first chord
    xm::Module module_;
};

}  // namespace music
