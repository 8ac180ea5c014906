// Where a show is asked to start (the ZANDRIK_START setting): a time of the
// show ("1:30", "0:05.5"), a part by name ("fog") or a song position ("27"),
// and the frame that is, found on the seekable show.
#pragma once

#include <cstdint>
#include <string>

#include "show/controller.h"

namespace viewer {

struct StartPoint {
    enum Kind { time, part, position } kind = time;
    double seconds = 0;  // time: seconds from the show's first frame
    int index = 0;       // part: 0 to part_count - 1; position: the song position
};

// Reads the setting's text; false with `error` set when it is none of the three.
bool parse_start_point(const std::string& text, StartPoint& point, std::string& error);

// The first frame at that point of the show: the frame shown at that time,
// the part's first frame, or the first frame drawn while that song position
// is heard. False with `error` set when the show does not reach it.
bool find_start_frame(ShowController& show, const StartPoint& point, int64_t& frame, std::string& error);

}  // namespace viewer
