// ZANDRIK_START: the text, then the frame it names.
#include "show/start_point.h"

#include <cmath>
#include <cstdlib>

namespace viewer {
namespace {

// Reads a start setting into a StartPoint and turns that into a frame number. parse_start_point
// tries a time, then a whole number, then a part name, and lists the part names in its error when
// none fits. find_start_frame seeks the show for a part or a time and checks where it landed; for
// a song position it scans the song's periods instead.
std::string part_names() {
    std::string names;
    for (int i = 0; i < part_count; ++i) names += std::string(i == 0 ? "" : ", ") + show_parts[i]->name;
    return names;
}

// Whole digits only: "27", not "+27", " 27" or "27x".
bool read_whole(const std::string& text, long& value) {
    // Nine digits at most keep the value within a 32-bit long, so strtol cannot overflow.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    value = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

// M:SS or M:SS.fraction, the seconds below 60.
bool read_time(const std::string& text, double& seconds) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    long minutes = 0;
    if (!read_whole(text.substr(0, colon), minutes)) return false;
    const std::string rest = text.substr(colon + 1);
    const std::size_t dot = rest.find('.');
    long whole = 0, fraction = 0;
    // Without a dot, substr runs to the end of the text. Seconds need exactly two digits: "1:05"
    // passes, "1:5" and "1:60" do not.
    if (!read_whole(rest.substr(0, dot), whole) || rest.substr(0, dot).size() != 2 || whole >= 60) return false;
    double part = 0;
    if (dot != std::string::npos) {
        const std::string digits = rest.substr(dot + 1);
        if (!read_whole(digits, fraction)) return false;
        // Scaling by the digit count keeps leading zeros meaningful: "05" is 5 / 100 = 0.05, while
        // "5" is 0.5.
        part = fraction / std::pow(10.0, static_cast<double>(digits.size()));
    }
    seconds = static_cast<double>(minutes * 60 + whole) + part;
    return true;
}

}  // namespace

bool parse_start_point(const std::string& text, StartPoint& point, std::string& error) {
    long value = 0;
    if (read_time(text, point.seconds)) {
        point.kind = StartPoint::time;
        return true;
    }
    if (read_whole(text, value)) {
        point.kind = StartPoint::position;
        point.index = static_cast<int>(value);
        return true;
    }
    if (const int part = find_part(text.c_str()); part >= 0) {
        point.kind = StartPoint::part;
        point.index = part;
        return true;
    }
    error = "ZANDRIK_START=" + text + ": not a time (M:SS), a part (" + part_names() + ") or a song position";
    return false;
}

// Takes no lock itself, so the caller holds the controller for the whole call, as place_start does
// with its ViewLock.
bool find_start_frame(ShowController& show, const StartPoint& point, int64_t& frame, std::string& error) {
    const std::string what = "ZANDRIK_START: ";
    switch (point.kind) {
        case StartPoint::part:
            seek_part(show, point.index);
            if (shown_part(show) != point.index) {
                error = what + "the show ends before the " + show_parts[point.index]->name + " part";
                return false;
            }
            frame = show.part_start[point.index];
            return true;
        case StartPoint::time: {
            // The small addition keeps a product that rounding left just under a whole frame from
            // losing that frame. "0:05.5" gives 5.5 * 70 = frame 385.
            frame = static_cast<int64_t>(std::floor(point.seconds * frames_per_second + 1e-9));
            seek(show, frame);
            if (shown_frame(show) != frame) {
                error = what + "the show ends before that time";
                return false;
            }
            return true;
        }
        case StartPoint::position: {
            // Frame f is drawn hearing the position period f - 1 ended on.
            if (point.index == 0) {
                // The scan below starts at frame 1, so the show's first frame needs its own
                // answer.
                frame = 0;
                return true;
            }
            for (uint64_t period = 0;; ++period) {
                const sound::SongPeriod* heard = song_period(show, period);
                if (heard == nullptr || heard->loop_count > 0) break;
                // Frames run from 0 to show_frames - 1: with 100 frames, period 99 would name
                // frame 100, past the end. A negative show_frames means the length is not known
                // yet.
                if (show.show_frames >= 0 && static_cast<int64_t>(period) + 1 >= show.show_frames) break;
                // At or past the position, so one the song jumps over still matches: asked for 27
                // in a song going from 26 to 28, the scan stops at 28. If that is period 699, the
                // frame is 700.
                if (heard->position >= point.index) {
                    frame = static_cast<int64_t>(period) + 1;
                    return true;
                }
            }
            error = what + "the show never reaches song position " + std::to_string(point.index);
            return false;
        }
    }
    return false;
}

}  // namespace viewer
