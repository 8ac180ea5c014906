// What zandrik-capture knows of the song before the show plays it: the
// number of positions and when each begins, read from the module with
// libopenmpt, for checking --from and --to and for the progress estimate.
#pragma once

#include <string>
#include <vector>

struct SongTiming {
    int positions = 0;                   // entries of the order list
    std::vector<double> position_start;  // seconds from the start of the song, one per position
    double length = 0;                   // seconds of one pass through the song
};

// False when the file cannot be read as a module (the show then reports it).
bool read_song_timing(const std::string& path, SongTiming& timing);

// Seconds from the start of the song at which `position` begins; the song's
// length for positions at or after its end.
double position_seconds(const SongTiming& timing, int position);
