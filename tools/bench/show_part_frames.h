// What the native BM_ShowPartFrame (show_parts.cpp) and the web build's
// benchmark (web/show_parts_web.cpp) share, so the two time the same frames:
// the parts in show order with the song position each runs to, and the
// stretch tests/web/page_figures.js plays in each part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace show_bench {

// The light part runs until the song wraps back to its first positions.
struct PartEnd {
    const char* name;
    uint32_t end_position;
};
constexpr PartEnd parts[] = {{"opening", 11}, {"scene3d", 16}, {"flares", 25}, {"pictures", 27},
                             {"shades", 31},  {"fog", 36},     {"light", 0}};
constexpr int part_count = sizeof parts / sizeof parts[0];

// The page's stretch, 5 s from 2 s in: its mean frame cost is the figure to
// hold against the page's, frame for frame; 0 for a part shorter than it.
constexpr std::size_t page_window_first = 140;
constexpr std::size_t page_window_frames = 350;

inline double page_window_mean(const std::vector<double>& us) {
    if (us.size() < page_window_first + page_window_frames) return 0;
    double total = 0;
    for (std::size_t i = page_window_first; i < page_window_first + page_window_frames; ++i) total += us[i];
    return total / page_window_frames;
}

}  // namespace show_bench
