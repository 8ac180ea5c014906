// The player core: libopenmpt renders, this file watches the rows go by.
#include "platform/sound/player.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cstring>

namespace sound {
namespace {

// Pieces stay below half a module tick (a tick lasts 2.5 / tempo seconds),
// and never above this, which is below one tick at FastTracker 2's fastest
// tempo (255) at every mixing rate the layer offers.
constexpr std::size_t max_piece_frames = 128;
// Keeps a piece above zero at extreme tempos, so the loop in render always gets on.
constexpr std::size_t min_piece_frames = 8;

}  // namespace

void PeriodEvents::add_sync(const SyncEvent& sync) {
    // After 70 commands, slots 0 to 62 hold the first 63, slot 63 holds the 70th, and sync_count
    // stays 64.
    if (sync_count < max_syncs_per_period)
        syncs[sync_count++] = sync;
    else
        syncs[max_syncs_per_period - 1] = sync;
}

std::unique_ptr<ModulePlayer> ModulePlayer::start(const Module& module, int sample_rate, int channels, bool loop) {
    openmpt_module* openmpt = openmpt_module_create_from_memory2(
        module.file.data(), module.file.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
        nullptr, nullptr, nullptr, nullptr);
    if (openmpt == nullptr) return nullptr;
    // No dither: the same module renders to the same samples on every run.
    openmpt_module_ctl_set_integer(openmpt, "dither", 0);
    // -1 repeats without end, 0 plays once.
    openmpt_module_set_repeat_count(openmpt, loop ? -1 : 0);
    return std::unique_ptr<ModulePlayer>(new ModulePlayer(openmpt, module, sample_rate, channels));
}

// Takes over the openmpt handle, which the destructor frees. Any channel count but 1 becomes 2,
// matching the two read calls in render.
ModulePlayer::ModulePlayer(openmpt_module* openmpt, const Module& module, int sample_rate, int channels)
    : openmpt_(openmpt),
      syncs_(module.syncs),
      last_order_(module.order_count - 1),
      sample_rate_(sample_rate),
      channels_(channels == 1 ? 1 : 2) {}

ModulePlayer::~ModulePlayer() { openmpt_module_destroy(openmpt_); }

std::size_t ModulePlayer::piece_frames() const {
    const int32_t tempo = std::max<int32_t>(openmpt_module_get_current_tempo(openmpt_), 1);
    // Half of 2.5 / tempo seconds is 5 / (4 * tempo). At 44100 Hz and tempo 125 that is 441
    // frames, cut to 128; at 22050 Hz and tempo 255 it is 108, which stands.
    const std::size_t half_tick = static_cast<std::size_t>(sample_rate_) * 5 / (4 * static_cast<std::size_t>(tempo));
    return std::clamp(half_tick, min_piece_frames, max_piece_frames);
}

void ModulePlayer::render(int16_t* out, std::size_t frames, PeriodEvents& events) {
    while (frames > 0) {
        // Asked anew for each piece, because the tempo can change as the song plays.
        const std::size_t piece = std::min(frames, piece_frames());
        const std::size_t got = channels_ == 2
                                    ? openmpt_module_read_interleaved_stereo(openmpt_, sample_rate_, piece, out)
                                    : openmpt_module_read_mono(openmpt_, sample_rate_, piece, out);
        // A short read would leave old samples in the buffer, so the rest of the piece is zeroed.
        if (got < piece) std::memset(out + got * channels_, 0, (piece - got) * channels_ * sizeof(int16_t));
        events.frames_rendered += static_cast<uint32_t>(piece);
        const bool had_syncs = events.sync_count > 0;
        note_row(events);
        // Set only when the count leaves zero. If fresh events get pieces of 128, 128 and 44
        // frames and the first command shows up in the second, this is 256.
        if (!had_syncs && events.sync_count > 0) events.first_sync_heard_by = events.frames_rendered;
        out += piece * channels_;
        frames -= piece;
    }
    events.playing = true;
    events.status = status_;
}

void ModulePlayer::note_row(PeriodEvents& events) {
    const int32_t order = openmpt_module_get_current_order(openmpt_);
    const int32_t row = openmpt_module_get_current_row(openmpt_);
    // Several pieces usually fall within one row; without this return each would add the row's
    // commands again.
    if (order == order_ && row == row_) return;

    const bool went_back = order < order_ || (order == order_ && row < row_);
    // Must run before order_ and row_ are overwritten. With 10 orders, going from order 9 to 2
    // counts as a loop, while a jump from 5 to 2 doesn't.
    if (order_ == last_order_ && went_back) ++status_.loop_count;
    order_ = order;
    row_ = row;

    const int32_t pattern = openmpt_module_get_current_pattern(openmpt_);
    status_.position = static_cast<uint32_t>(std::max(order, 0));
    status_.pattern = static_cast<uint32_t>(std::max(pattern, 0));
    status_.row = static_cast<uint32_t>(std::max(row, 0));
    // The lookup takes the raw pattern and row, so negative values find no commands. With several
    // on a row, the last channel's argument stays in the status until a later command replaces it.
    for (uint8_t argument : syncs_.at(pattern, row)) {
        events.add_sync({argument, status_.position, status_.row});
        status_.sync_argument = argument;
    }
}

}  // namespace sound
