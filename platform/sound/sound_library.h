// Our stand-in for the sound library: a module player on libopenmpt with a
// 70 Hz timer, music synchronisation callbacks and a set-up menu. These are
// exactly the operations the shell calls. Three backends implement them: the
// real-time one (our own PulseAudio stream, an SDL audio device, or "No
// sound", each timed by the output's heard clock), the offline one (virtual
// clock, sample-exact, no thread) and the browser's (the page's audio context).
//
// Synchronisation commands are XM effect 'W' (effect number 32) with an 8-bit
// argument, in any channel; they are silent and found when the module loads.
#pragma once

#include <chrono>
#include <cstdint>

namespace sound {

struct Module;      // a loaded module
struct Playback;    // a playing module or song
class SongRender;   // a song rendered once (song_render.h)

struct PlayStatus {
    uint32_t position = 0;       // song position being heard (order index)
    uint32_t pattern = 0;
    uint32_t row = 0;
    uint32_t sync_argument = 0;  // argument of the last synchronisation command heard
    uint32_t loop_count = 0;     // times the song went past its last order
};

using TimerCallback = void (*)();
using SyncCallback = void (*)(uint32_t argument, uint32_t position, uint32_t row);

void startup();                      // resets the settings; always succeeds
bool detect_device();                // picks the first output that works
bool config_menu();                  // interactive menu on the terminal; false on Escape or error
bool initialise();                   // brings the chosen device up

// What the music is rendered for once the device is up: songs played with
// play_song are rendered in this format.
struct OutputFormat {
    int sample_rate = 44100;
    int channels = 2;
};
OutputFormat output_format();

Module* load_module(const char* file_name);  // null on failure
void free_module(Module* module);

// Timer callbacks at rate_millihertz / 1000 Hz: each period calls
// before_player, then does the player's own work (syncs and status), then
// calls after_player; either may be null. False for a rate out of range.
bool set_timer_callbacks(uint32_t rate_millihertz, TimerCallback before_player, TimerCallback after_player);
bool remove_timer_callbacks();

// Starts the module at position 0; with loop != 0 it goes on from its restart
// position after the last order. Null on failure.
Playback* play_module(Module* module, int loop);
// Plays a rendered song from the start of its period `first_period`, as
// play_module plays a module: the timer's periods are the song's periods
// from there, each with the synchronisation command and the song position
// it carried when it was rendered. The song must be in output_format() and
// outlive its playback. What played before stops with a short fade, and
// the song fades in as long, so a jump in the music does not click. Null
// when the song's format is not the output's.
Playback* play_song(const SongRender& song, uint64_t first_period);
// Stops the music: what was queued and not yet heard fades out at once.
bool stop_module(Playback* playback);
// The music's volume from the audio rendered next: 0 to 100 % (100, as
// rendered, is where it starts). The offline clock writes the music as it is.
void set_volume(int percent);
bool set_sync_callback(Playback* playback, SyncCallback callback);  // callback may be null
bool get_play_status(Playback* playback, PlayStatus* status);

bool close();                        // releases the device; false on failure
// Starts releasing the device, which waits while the output plays out its
// last blocks, so that it runs beside the caller's own shutdown; close()
// finishes it. The timer and the music stop here.
void begin_close();

// Frame pacing for the shell's wait_frame: returns after the next timer period
// has run, or after at most max_wait_ms when no timer runs. The offline
// backend instead advances its virtual clock by one display frame here.
void wait_timer(int max_wait_ms);

// How long the show took to present a frame after wait_timer returned (zero
// when it presented none). The live backend hands periods over that much
// before they are heard, so pictures appear as the sound of their ticks
// begins; the other backends have nothing to make up for.
void note_picture_latency(std::chrono::microseconds latency);

}  // namespace sound
