// A song's PCM played on the page's audio context from any of its samples:
// a viewer's sound, which jumps where the picture jumps. What plays is laid
// out as segments on the context's timeline, each a gap-free run of the song
// from one of its samples; a jump starts a new segment a few milliseconds
// ahead and cross-fades into it, a loop seam starts one exactly where the
// last ends. The song sample heard now is read back through the segments,
// from the context's output clock (AudioContext.getOutputTimestamp, carried
// forward between its steps), so the picture can follow the sound.
//
// Until the context runs (sound waits for a click or a key) the heard time
// comes from the page's steady clock instead, as in the plain show's backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sound {

// Where the song's samples come from: copies up to `frames` interleaved
// stereo frames from song sample `first` into `out`; returns how many (fewer
// where the song ends or is not rendered yet).
using SongSamples = std::size_t (*)(void* source, uint64_t first, std::size_t frames, int16_t* out);

// The cross-fade of a jump, and the ramps at a loop's seam: short enough to
// hide nothing of the music, long enough that no step in the wave clicks.
constexpr double jump_fade_seconds = 0.004;

class SongPlayback {
public:
    // Opens the page's audio context (made on first use); its sample rate.
    int open();

    // Plays from song sample `first`, a few milliseconds from now, fading
    // out whatever plays.
    void play_from(uint64_t first);
    // Fades out what plays and schedules nothing more.
    void stop();
    bool playing() const { return playing_; }

    // After song sample `end` the song goes on at sample `to` (a part played
    // in a loop); end < 0 clears it. Takes effect for what is scheduled next.
    void set_loop(int64_t end, uint64_t to);
    // Nothing at or past song sample `end` is played (the show's end); < 0: none.
    void set_end(int64_t end) { end_ = end; }

    // The song sample heard now; -1 when stopped, or while the sound of the
    // last play_from is not heard yet.
    int64_t heard_sample();
    // Schedules the song ahead of what is heard, from `source`.
    void pump(SongSamples source, void* context);

    // Whether the context keeps the time (else the page's clock does).
    bool context_running() const { return context_running_; }
    // Segments begun because the sound fell behind (the page was busy or hidden).
    uint64_t late_count() const { return late_; }

private:
    struct Segment {
        double start = 0;        // context time of its first sample
        uint64_t song_first = 0;
        uint64_t frames = 0;     // scheduled so far
    };
    static constexpr int max_segments = 8;

    double heard_time();
    double schedule_now(double heard) const;
    double segment_end(const Segment& segment) const;
    void begin_segment(double start, uint64_t song_first);

    int sample_rate_ = 48000;
    bool opened_ = false;
    bool playing_ = false;
    Segment segments_[max_segments];
    int count_ = 0;
    int64_t loop_end_ = -1;
    uint64_t loop_to_ = 0;
    int64_t end_ = -1;
    uint64_t late_ = 0;
    std::vector<int16_t> piece_;

    // The steady clock's stand-in for a context that does not run.
    bool context_running_ = false;
    double steady_base_time_ = 0;   // page time (ms) where the stand-in started
    double steady_base_heard_ = 0;  // context-timeline seconds it started from
    double last_heard_ = 0;
    double last_context_time_ = -1;
    double context_moved_at_ = 0;   // page time (ms)
};

}  // namespace sound
