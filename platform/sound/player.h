// The player core both backends share: renders a module with libopenmpt and
// notes, sample-exactly, which rows begin in the audio it renders, so the
// timer can deliver each row's synchronisation commands in the period in
// which that row is heard.
//
// A row counts as begun in a block of audio when its first sample lies in
// the block: after rendering up to a period's end, libopenmpt's current row
// is the row of the last sample rendered. Blocks are cut into pieces shorter
// than one module tick so that no row slips by unseen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/sound/module_data.h"
#include "platform/sound/sound_library.h"

struct openmpt_module;

namespace sound {

struct SyncEvent {
    uint8_t argument;
    uint32_t position;  // order index of the row
    uint32_t row;
};

// Room for the commands of one timer period: at 70 Hz a period holds one or
// two rows, each with at most one command per channel.
constexpr int max_syncs_per_period = 64;

// What one timer period hands to the callbacks.
struct PeriodEvents {
    uint64_t start_sample = 0;  // stream sample at which the period starts
    uint64_t end_sample = 0;    // and ends
    // Frames rendered into these events so far, and how many of them had
    // been rendered by the time the first row with synchronisation commands
    // began (the end of the piece in which the row was seen).
    uint32_t frames_rendered = 0;
    uint32_t first_sync_heard_by = 0;
    int sync_count = 0;
    SyncEvent syncs[max_syncs_per_period];
    bool playing = false;     // a module was playing: status holds its state
    PlayStatus status;

    // When full, the newest command replaces the last slot: only the latest
    // value of a burst matters to the demo.
    void add_sync(const SyncEvent& sync);
    void clear_syncs() {
        sync_count = 0;
        frames_rendered = first_sync_heard_by = 0;
    }
};

// Timer rates the layer accepts, in thousandths of a hertz.
constexpr uint32_t min_timer_rate_millihertz = 10'000;
constexpr uint32_t max_timer_rate_millihertz = 1'000'000;
constexpr uint32_t default_timer_rate_millihertz = 70'000;

// Stream sample at which timer period `period` ends, counting periods from 1
// at the timer's start: period / rate rounded down to whole samples, so the
// grid of periods never drifts from the sample clock.
inline uint64_t period_end_sample(uint64_t period, int sample_rate, uint32_t rate_millihertz) {
    return period * static_cast<uint64_t>(sample_rate) * 1000u / rate_millihertz;
}

// What a timer period's audio comes from: a module rendered as it goes
// (ModulePlayer), or a song rendered once and played back (SongPlayer,
// song_player.h). Each call renders `frames` frames of interleaved 16-bit
// audio into `out` and adds to `events` what was heard in them.
class SoundSource {
public:
    virtual ~SoundSource() = default;
    virtual void render(int16_t* out, std::size_t frames, PeriodEvents& events) = 0;
};

class ModulePlayer final : public SoundSource {
public:
    // Starts `module` at its first order. With `loop` the song goes on from its
    // restart position after its last order, forever. Null when libopenmpt
    // refuses the module's bytes. The player keeps its own copy of what it
    // needs, so the module may be freed while it plays.
    static std::unique_ptr<ModulePlayer> start(const Module& module, int sample_rate, int channels, bool loop);
    ~ModulePlayer() override;
    ModulePlayer(const ModulePlayer&) = delete;
    ModulePlayer& operator=(const ModulePlayer&) = delete;

    // Renders `frames` frames of interleaved 16-bit audio (`channels` samples
    // per frame) into `out`, adds to `events` the commands of each row that
    // begins within them and sets its status to the state at the last frame.
    // After a song that does not loop has ended, the rest is silence.
    void render(int16_t* out, std::size_t frames, PeriodEvents& events) override;

    int channels() const { return channels_; }

private:
    ModulePlayer(openmpt_module* openmpt, const Module& module, int sample_rate, int channels);
    std::size_t piece_frames() const;
    void note_row(PeriodEvents& events);

    openmpt_module* openmpt_;
    SyncTable syncs_;
    int32_t last_order_;
    int sample_rate_;
    int channels_;
    int32_t order_ = -1;  // row state of the last rendered sample; -1 before the first
    int32_t row_ = -1;
    PlayStatus status_;
};

}  // namespace sound
