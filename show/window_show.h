// The demo in its window, as a player of the show: the same banners, prompt,
// frames, sound and ending as the plain sequence, with the show run through
// the seekable controller, its sound played from the whole song's PCM, and
// the player's keys (pause, seek, step, parts, loop, volume) answered while
// it plays. ZANDRIK_START starts it at a time, a part or a song position.
#pragma once

// Returns 0 after a complete show; every other way out exits with code 1.
// Any argument (argc > 1) shows the sound set-up menu first.
int window_show_main(int argc, char** argv);
