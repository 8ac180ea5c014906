// zandrik-avcheck --seeks: the viewer's seek keys typed into the live window,
// and what a viewer then sees and hears. Here: the keys and the frames they
// land on (from the show's length and its parts' first frames), a seeded plan
// of keys that keeps the show playing, and the reckoning: for every seek the
// time from the key to the first picture that is the target's offline frame,
// whether every picture of the second after the key is an offline frame near
// its expected tick (never back, never farther on than the time since
// allows), picture against sound in the half second after the jump, and
// silence or a click in the sound at the jump.
//
// Frames count from the show's first, 0, here as in the viewer: frame T is
// the reference's hashes[T], and is on screen while the show's sound from
// sample T * samples_per_tick plays.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/avcheck_analysis.h"
#include "tools/avcheck_capture.h"

namespace avcheck {

constexpr int64_t long_step = 350;      // ticks: Left and Right, 5 s
constexpr int64_t short_step = 70;      // ticks: with Shift, 1 s
constexpr int64_t page_up_grace = 140;  // ticks into a part within which Page Up goes to the part before

enum class SeekKind { forward, back, short_forward, short_back, next_part, previous_part, first_frame, tenths };

struct Seek {
    SeekKind kind = SeekKind::forward;
    int tenths = 0;  // for SeekKind::tenths: the digit, 0 to 9, for 0 % to 90 % of the show
};

const char* seek_key(const Seek& seek);  // its X keysym name
bool seek_shifted(const Seek& seek);     // typed with Shift held
std::string seek_label(const Seek& seek);  // as a person names it: "Shift+Right", "Page Down", "7"

// Where the seeks land: the show's length and each part's first frame.
struct ShowLayout {
    int64_t frames = 0;
    std::vector<int64_t> part_starts;  // ascending, the first one 0
};

// The offline frame with this hash nearest `expected`, within `reach`; -1 when none.
int64_t frame_near(const Reference& reference, uint64_t hash, double expected, double reach);

// The part showing `frame`.
int part_at(const ShowLayout& layout, int64_t frame);
// The frame a seek shows when `shown` is on screen: steps held within the
// show, Page Up to the part before within page_up_grace of a part's start,
// a digit to that many tenths of the show's frames.
int64_t seek_target(const ShowLayout& layout, const Seek& seek, int64_t shown);
// Whether the frame a seek lands on depends on the tick the viewer stands
// at as it takes the key, which may be a tick or two past the picture on
// screen (the steps), or not (a part, the first frame, a digit).
bool seek_is_relative(const Seek& seek);

// The keys, one after the other, from a seed: each kind of seek as likely,
// among those that go at least a second somewhere, land at least
// `end_margin` ticks before the show's end (so that it plays on until the
// next key) and are not a Page Up near its grace's end (where a tick decides).
struct SeekPlan {
    uint64_t state = 0;
    int64_t end_margin = 6 * 70;
};
SeekPlan seek_plan(uint64_t seed);
Seek next_seek(SeekPlan& plan, const ShowLayout& layout, int64_t shown);
double next_wait(SeekPlan& plan);  // seconds to the next key: 1.5 to 3

struct KeyEvent {
    double time = 0;  // monotonic, as the key left for the X server
    Seek seek;
};

// What one seek did.
struct SeekOutcome {
    int64_t from = -1, target = -1, landed = -1;  // frames
    double latency_ms = NAN;       // key to the first picture of the landing frame; NaN: never landed
    int pictures = 0, off = 0;     // in the second after the key; off: no offline frame near its tick
    double hold_ms = NAN;          // the landing frame on screen, until the next picture
    double longest_wait_ms = NAN;  // for a new picture, in that second after landing
    double av_ms = NAN;            // picture against sound in the half second after landing (+: picture ahead)
    int av_pictures = 0;
    double sound_jump_ms = NAN;    // the sound's jump after the key
    long jump_sample = -1;         // where in the recording
    double step_ratio = NAN;       // largest sample step at the jump against the music's own nearby
    double silence_ms = 0;         // digital silence at the jump where the show's sound is not silent
    bool unseen = false;           // the target's picture was on screen already, or the old run's too: not timed
    int64_t skipped_to = -1;       // no landing, the show went on from the target unseen: the first frame shown
    double skipped_ms = NAN;       // key to that frame
    bool exact() const { return (unseen || !std::isnan(latency_ms)) && off == 0; }
};

struct SeekSummary {
    std::vector<SeekOutcome> seeks;
    int landed = 0;
    double latency_p50 = NAN, latency_worst = NAN;
    bool all_exact = false;
    double av_median = NAN, av_worst = NAN;  // of the seeks' own medians; worst: farthest from 0
    int clicks = 0, silences = 0;
};

// Works out every seek from the grabs and the recording, prints a line for
// each and the summary, and returns it.
SeekSummary report_seeks(const Reference& reference, const ShowLayout& layout, const Recording& recording,
                         const GrabResult& grabs, const std::vector<KeyEvent>& keys);

}  // namespace avcheck
