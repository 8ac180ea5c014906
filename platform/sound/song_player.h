// A rendered song played back from any of its timer periods: its PCM, with
// the events each period carried when it was rendered (the synchronisation
// command heard, where in the period it was seen, the song position), so an
// output times its periods exactly as it times a module playing live. The
// first frames fade in, so a jump into the middle of the music does not
// click.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sound/player.h"
#include "platform/sound/song_render.h"

namespace sound {

// A jump's fade: out of the old sound, into the new, each this long.
constexpr int jump_fade_ms = 4;

class SongPlayer final : public SoundSource {
public:
    // Plays `song` (which outlives the player and may still be rendering)
    // from the start of its period `first_period`, fading in over
    // `fade_frames` frames (0: at once).
    SongPlayer(const SongRender& song, uint64_t first_period, std::size_t fade_frames);

    // Frames not rendered yet play as silence; so does everything past the song's end.
    void render(int16_t* out, std::size_t frames, PeriodEvents& events) override;

private:
    const SongRender& song_;
    uint64_t period_;        // the period holding sample_
    uint64_t sample_;        // the next song frame to play
    std::size_t fade_frames_;
    std::size_t faded_ = 0;  // frames of the fade played
    PlayStatus status_;
};

}  // namespace sound
