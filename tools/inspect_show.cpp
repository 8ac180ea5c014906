// zandrik-inspect show: runs the show on the offline clock and measures what
// a viewer sees, per song position: brightness, its spread over the screen,
// motion, near-black and near-white frames, the longest dead stretch (still
// or flat), and in the light-ray phase how often the lens flares are drawn.
// The tool to tune the pictures, the composition and the cue sheet with.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "parts/flares.h"
#include "platform/sound/offline_audio.h"
#include "platform/video/frame_image.h"
#include "platform/video/ptc.h"
#include "shell/command_line.h"
#include "shell/globals.h"
#include "show/sequence.h"
#include "tools/json_text.h"

namespace {

constexpr int frames_per_second = 70;
constexpr int motion_lag = frames_per_second / 10;  // motion is the change over 0.1 s
constexpr int max_song_position = 255;

// A frame is dead when it is flat (its brightness spread over the screen is
// below flat_spread) or still (its mean change over 0.1 s is below
// still_motion); the show should hold no dead stretch longer than
// dead_limit_seconds. Brightness is 0..255.
constexpr double flat_spread = 12;
constexpr double still_motion = 1;
constexpr double dead_limit_seconds = 6;
constexpr double near_black_mean = 16;   // a frame whose mean is at most this is near-black
constexpr double near_white_mean = 239;  // at least this: near-white
constexpr double bright_mean = 200;      // the light-ray phase should rarely stand above this

// Which part draws at which song position, in step with the end positions
// of the parts (parts/parts.h); the flares part shows its light rays from
// light_rays_position on.
struct PartSpan {
    uint32_t first_position;
    const char* name;
};
constexpr uint32_t light_rays_position = 20;
constexpr uint32_t light_rays_end_position = 25;
constexpr PartSpan part_spans[] = {{0, "opening"},
                                   {11, "scene3d"},
                                   {16, "flares"},
                                   {light_rays_position, "light rays"},
                                   {light_rays_end_position, "pictures"},
                                   {27, "shades"},
                                   {31, "fog"},
                                   {36, "light"}};

const char* part_at(uint32_t position) {
    const char* name = part_spans[0].name;
    for (const PartSpan& span : part_spans)
        if (position >= span.first_position) name = span.name;
    return name;
}

bool is_light_rays(uint32_t position) {
    return position >= light_rays_position && position < light_rays_end_position;
}

struct Options {
    bool json = false;
    int from_position = 0;
    int to_position = -1;  // first position not measured; -1: to the end of the show
};

// What one frame shows. Each frame counts at the song position and tick it
// was drawn for: the globals as they stood before its wait_frame.
struct FrameStats {
    uint64_t frame;
    uint32_t position;
    double mean;    // average brightness
    double spread;  // standard deviation of the brightness over the screen
    double motion;  // mean absolute change against the frame 0.1 s earlier; -1 for the first frames
    int flare;      // light-ray phase: 1 when the lens flares are drawn, 0 when not; -1 elsewhere
    bool flat() const { return spread < flat_spread; }
    bool still() const { return motion >= 0 && motion < still_motion; }
    bool dead() const { return flat() || still(); }
};

// A run of consecutive dead frames.
struct DeadStretch {
    uint64_t first_frame = 0, frames = 0;
    uint64_t flat_frames = 0, still_frames = 0;
    double seconds() const { return static_cast<double>(frames) / frames_per_second; }
    double start_seconds() const { return static_cast<double>(first_frame) / frames_per_second; }
    const char* kind() const {
        if (flat_frames == frames && still_frames == frames) return "flat and still";
        if (flat_frames == frames) return "flat";
        if (still_frames == frames) return "still";
        return "flat or still";
    }
};

struct PositionReport {
    uint32_t position = 0;
    const char* part = "";
    uint64_t first_frame = 0, frames = 0;
    double mean = 0, spread = 0, motion = 0;
    double mean_p10 = 0, mean_p90 = 0;
    double near_black = 0, near_white = 0;  // shares of frames
    DeadStretch longest_dead;               // the longest dead stretch reaching into this position
    double flare_share = -1;                // light-ray positions only
};

// The light-ray phase as a whole: how it glows and fades.
struct LightRaysReport {
    uint64_t frames = 0;
    double mean = 0, mean_p10 = 0, mean_p90 = 0;
    double bright_share = 0;  // frames with a mean above bright_mean
    double flare_share = 0;
};

struct ShowReport {
    std::vector<PositionReport> positions;
    DeadStretch longest_dead;
    LightRaysReport light_rays;
};

// ---- collecting --------------------------------------------------------------

struct Collector {
    Options options;
    std::array<uint8_t, 65536> brightness_of{};  // RGB565 pixel to brightness 0..255
    std::array<std::vector<uint8_t>, motion_lag + 1> history;  // brightness of the last frames, a ring
    uint64_t frame = 0;
    uint32_t drawn_position = 0, drawn_ticks = 0;  // the globals the coming frame is drawn for
    std::vector<FrameStats> stats;
    int report_fd = STDOUT_FILENO;
};

Collector& collector() {
    static Collector* instance = new Collector;  // outlives the show, which may end the process
    return *instance;
}

// Brightness as the eye weighs the colours (Rec. 601 luma, in 8-bit fixed point).
void fill_brightness_table(std::array<uint8_t, 65536>& table) {
    for (uint32_t p = 0; p < table.size(); ++p) {
        const video::Rgb c = video::widen_rgb565(static_cast<uint16_t>(p));
        table[p] = static_cast<uint8_t>((77 * c.r + 150 * c.g + 29 * c.b + 128) >> 8);
    }
}

// Whether the flares part draws its lens flares in a frame drawn at `ticks`:
// exactly when the light source does not stand on the logo, read from the
// part's own logo and light path.
int flares_drawn(uint32_t ticks) {
    const uint8_t* logo = flares::flares_data().logo.get();
    if (logo == nullptr) return -1;
    const flares::LightSource light = flares::light_source_at(ticks);
    if (light.x < 0 || light.x >= screen_width || light.y < 0 || light.y >= screen_height) return -1;
    return logo[light.y * screen_width + light.x] == 0 ? 1 : 0;
}

FrameStats measure_frame(Collector& c, const uint16_t* pixels) {
    std::vector<uint8_t>& now = c.history[c.frame % c.history.size()];
    now.resize(screen_pixels);
    std::array<uint64_t, 256> histogram{};
    for (int i = 0; i < screen_pixels; ++i) {
        const uint8_t y = c.brightness_of[pixels[i]];
        now[i] = y;
        ++histogram[y];
    }
    double sum = 0, squares = 0;
    for (int y = 0; y < 256; ++y) {
        sum += static_cast<double>(histogram[y]) * y;
        squares += static_cast<double>(histogram[y]) * y * y;
    }
    FrameStats s{};
    s.frame = c.frame;
    s.position = c.drawn_position;
    s.mean = sum / screen_pixels;
    s.spread = std::sqrt(std::max(0.0, squares / screen_pixels - s.mean * s.mean));
    s.motion = -1;
    if (c.frame >= static_cast<uint64_t>(motion_lag)) {
        const std::vector<uint8_t>& before = c.history[(c.frame - motion_lag) % c.history.size()];
        uint64_t change = 0;
        for (int i = 0; i < screen_pixels; ++i) change += static_cast<uint64_t>(std::abs(now[i] - before[i]));
        s.motion = static_cast<double>(change) / screen_pixels;
    }
    s.flare = is_light_rays(s.position) ? flares_drawn(c.drawn_ticks) : -1;
    return s;
}

// ---- summing up --------------------------------------------------------------

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(std::floor(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[std::min(index, values.size() - 1)];
}

std::vector<DeadStretch> dead_stretches(const std::vector<FrameStats>& stats) {
    std::vector<DeadStretch> stretches;
    DeadStretch run;
    for (const FrameStats& s : stats) {
        if (!s.dead()) {
            if (run.frames > 0) stretches.push_back(run);
            run = DeadStretch{};
            continue;
        }
        if (run.frames == 0) run.first_frame = s.frame;
        ++run.frames;
        run.flat_frames += s.flat();
        run.still_frames += s.still();
    }
    if (run.frames > 0) stretches.push_back(run);
    return stretches;
}

// The light rays' frames (those with a flare count), gathered across the positions.
struct RayTally {
    std::vector<double> means;
    uint64_t bright = 0, flares = 0;
};

// The frames begin..end, all of one song position.
PositionReport sum_up_position(const std::vector<FrameStats>& stats, size_t begin, size_t end,
                               const std::vector<DeadStretch>& stretches, RayTally& rays) {
    PositionReport p;
    p.position = stats[begin].position;
    p.part = part_at(p.position);
    p.first_frame = stats[begin].frame;
    p.frames = end - begin;
    std::vector<double> means;
    uint64_t motion_frames = 0, flare_frames = 0, flare_known = 0;
    for (size_t i = begin; i < end; ++i) {
        const FrameStats& s = stats[i];
        means.push_back(s.mean);
        p.mean += s.mean;
        p.spread += s.spread;
        if (s.motion >= 0) {
            p.motion += s.motion;
            ++motion_frames;
        }
        p.near_black += s.mean <= near_black_mean;
        p.near_white += s.mean >= near_white_mean;
        if (s.flare >= 0) {
            ++flare_known;
            flare_frames += s.flare;
            rays.means.push_back(s.mean);
            rays.bright += s.mean > bright_mean;
            rays.flares += s.flare;
        }
    }
    const double n = static_cast<double>(p.frames);
    p.mean /= n;
    p.spread /= n;
    p.motion = motion_frames > 0 ? p.motion / static_cast<double>(motion_frames) : 0;
    p.near_black /= n;
    p.near_white /= n;
    p.mean_p10 = percentile(means, 0.1);
    p.mean_p90 = percentile(means, 0.9);
    if (flare_known > 0) p.flare_share = static_cast<double>(flare_frames) / static_cast<double>(flare_known);
    const uint64_t first = p.first_frame, last = p.first_frame + p.frames;
    for (const DeadStretch& d : stretches)
        if (d.first_frame < last && d.first_frame + d.frames > first && d.frames > p.longest_dead.frames)
            p.longest_dead = d;
    return p;
}

LightRaysReport sum_up_light_rays(const RayTally& rays) {
    LightRaysReport r;
    r.frames = rays.means.size();
    if (r.frames == 0) return r;
    for (double m : rays.means) r.mean += m;
    r.mean /= static_cast<double>(r.frames);
    r.mean_p10 = percentile(rays.means, 0.1);
    r.mean_p90 = percentile(rays.means, 0.9);
    r.bright_share = static_cast<double>(rays.bright) / static_cast<double>(r.frames);
    r.flare_share = static_cast<double>(rays.flares) / static_cast<double>(r.frames);
    return r;
}

ShowReport sum_up(const std::vector<FrameStats>& stats) {
    ShowReport report;
    const std::vector<DeadStretch> stretches = dead_stretches(stats);
    for (const DeadStretch& d : stretches)
        if (d.frames > report.longest_dead.frames) report.longest_dead = d;

    RayTally rays;
    for (size_t begin = 0; begin < stats.size();) {
        size_t end = begin;
        while (end < stats.size() && stats[end].position == stats[begin].position) ++end;
        report.positions.push_back(sum_up_position(stats, begin, end, stretches, rays));
        begin = end;
    }
    report.light_rays = sum_up_light_rays(rays);
    return report;
}

// ---- formatting --------------------------------------------------------------

std::string format_stretch(const DeadStretch& d) {
    if (d.frames == 0) return "none";
    char text[96];
    std::snprintf(text, sizeof text, "%.2f s %s from %.2f s", d.seconds(), d.kind(), d.start_seconds());
    return text;
}

void print_text(std::FILE* out, const ShowReport& r) {
    std::fprintf(out, "%3s %-10s %8s %6s %6s %6s %6s %6s %6s %6s %6s  %s\n", "pos", "part", "start", "mean", "p10",
                 "p90", "spread", "motion", "black", "white", "flares", "longest still or flat");
    for (const PositionReport& p : r.positions) {
        char flares[16] = "-";
        if (p.flare_share >= 0) std::snprintf(flares, sizeof flares, "%.0f%%", 100 * p.flare_share);
        std::fprintf(out, "%3u %-10s %7.2fs %6.1f %6.1f %6.1f %6.1f %6.1f %5.0f%% %5.0f%% %6s  %s\n", p.position,
                     p.part, static_cast<double>(p.first_frame) / frames_per_second, p.mean, p.mean_p10, p.mean_p90,
                     p.spread, p.motion, 100 * p.near_black, 100 * p.near_white, flares,
                     format_stretch(p.longest_dead).c_str());
    }
    std::fprintf(out, "longest still or flat stretch: %s (limit %.0f s)\n", format_stretch(r.longest_dead).c_str(),
                 dead_limit_seconds);
    const LightRaysReport& l = r.light_rays;
    if (l.frames > 0)
        std::fprintf(out,
                     "light rays: %llu frames, mean %.1f, p10 %.1f, p90 %.1f, above %.0f in %.1f%%, flares in %.1f%%\n",
                     static_cast<unsigned long long>(l.frames), l.mean, l.mean_p10, l.mean_p90, bright_mean,
                     100 * l.bright_share, 100 * l.flare_share);
}

std::string json_stretch(const DeadStretch& d) {
    char text[160];
    std::snprintf(text, sizeof text, "{\"seconds\": %.3f, \"start_seconds\": %.3f, \"kind\": %s}", d.seconds(),
                  d.start_seconds(), json_string(d.frames ? d.kind() : "none").c_str());
    return text;
}

void print_json(std::FILE* out, const ShowReport& r) {
    std::fprintf(out, "{\n  \"frames_per_second\": %d,\n  \"dead_limit_seconds\": %.1f,\n  \"positions\": [\n",
                 frames_per_second, dead_limit_seconds);
    for (size_t i = 0; i < r.positions.size(); ++i) {
        const PositionReport& p = r.positions[i];
        std::fprintf(out,
                     "    {\"position\": %u, \"part\": %s, \"start_seconds\": %.3f, \"frames\": %llu, "
                     "\"mean\": %.2f, \"mean_p10\": %.2f, \"mean_p90\": %.2f, \"spread\": %.2f, \"motion\": %.2f, "
                     "\"near_black\": %.4f, \"near_white\": %.4f, ",
                     p.position, json_string(p.part).c_str(), static_cast<double>(p.first_frame) / frames_per_second,
                     static_cast<unsigned long long>(p.frames), p.mean, p.mean_p10, p.mean_p90, p.spread, p.motion,
                     p.near_black, p.near_white);
        if (p.flare_share >= 0) std::fprintf(out, "\"flare_share\": %.4f, ", p.flare_share);
        std::fprintf(out, "\"longest_dead\": %s}%s\n", json_stretch(p.longest_dead).c_str(),
                     i + 1 < r.positions.size() ? "," : "");
    }
    std::fprintf(out, "  ],\n  \"longest_dead\": %s", json_stretch(r.longest_dead).c_str());
    const LightRaysReport& l = r.light_rays;
    if (l.frames > 0)
        std::fprintf(out,
                     ",\n  \"light_rays\": {\"frames\": %llu, \"mean\": %.2f, \"mean_p10\": %.2f, \"mean_p90\": %.2f, "
                     "\"bright_share\": %.4f, \"flare_share\": %.4f}",
                     static_cast<unsigned long long>(l.frames), l.mean, l.mean_p10, l.mean_p90, l.bright_share,
                     l.flare_share);
    std::fprintf(out, "\n}\n");
}

// Writes the report to the standard output saved before the show began (the
// show's own console lines went to standard error).
void finish(const Collector& c) {
    std::fflush(stdout);
    std::fflush(stderr);
    if (c.stats.empty()) {
        std::fprintf(stderr, "zandrik-inspect: the show never reached song position %d\n", c.options.from_position);
        std::exit(1);
    }
    std::FILE* out = fdopen(c.report_fd, "w");
    if (out == nullptr) {
        std::fprintf(stderr, "zandrik-inspect: cannot write the report\n");
        std::exit(1);
    }
    const ShowReport report = sum_up(c.stats);
    c.options.json ? print_json(out, report) : print_text(out, report);
    if (std::fflush(out) != 0) {
        std::fprintf(stderr, "zandrik-inspect: writing the report failed\n");
        std::exit(1);
    }
}

// Called by every update of the show, after wait_frame.
void on_frame(const uint16_t* pixels) {
    Collector& c = collector();
    const uint32_t position = c.drawn_position;
    if (c.options.to_position >= 0 && position >= static_cast<uint32_t>(c.options.to_position)) {
        // Nothing after the stretch is measured: the show need not go on.
        finish(c);
        std::exit(0);
    }
    const FrameStats s = measure_frame(c, pixels);
    if (position >= static_cast<uint32_t>(c.options.from_position)) c.stats.push_back(s);
    ++c.frame;
    c.drawn_position = music_position.load();
    c.drawn_ticks = frame_ticks.load();
}

}  // namespace

int inspect_show(int argc, char** argv) {
    Collector& c = collector();
    Options& o = c.options;
    command_line::Parser parser({"zandrik-inspect show", "[OPTION]...",
                                 "Runs the show on the offline clock and measures what is seen, per song position: "
                                 "brightness, spread, motion, near-black and near-white frames, the longest still or "
                                 "flat stretch and, in the light-ray phase, the share of frames with lens flares.",
                                 "The show's console lines go to standard error; standard output carries only the "
                                 "report."});
    parser.flag("--json", "the same report as JSON", o.json);
    const auto position = [](int low, int& target) {
        return [low, &target](std::string_view text) {
            int value = 0;
            const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (error != std::errc() || stop != text.data() + text.size() || value < low ||
                value > max_song_position + low)
                return false;
            target = value;
            return true;
        };
    };
    parser.custom("--from", "POS", "a song position from 0 to " + std::to_string(max_song_position),
                  "the first song position measured (default 0)", position(0, o.from_position));
    parser.custom("--to", "POS", "a song position from 1 to " + std::to_string(max_song_position + 1),
                  "the first song position left out (default: the end of the show)", position(1, o.to_position));
    int exit_code = 0;
    if (!parser.accept(argc, argv, exit_code)) return exit_code;
    if (o.to_position >= 0 && o.to_position <= o.from_position)
        return parser.bad_usage("--to " + std::to_string(o.to_position) + " must come after --from " +
                                std::to_string(o.from_position));
    fill_brightness_table(c.brightness_of);

    // The show's banners and error lines go to standard error; standard
    // output carries only the report.
    std::fflush(stdout);
    c.report_fd = dup(STDOUT_FILENO);
    if (c.report_fd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fprintf(stderr, "zandrik-inspect: cannot set aside standard output\n");
        return 1;
    }
    sound::set_offline_settings(sound::offline_settings());
    video::set_frame_sink(on_frame);
    char* show_argv[] = {argv[0], nullptr};  // no argument: the set-up menu stays off
    const int result = demo_main(1, show_argv);
    if (result != 0) return result;
    finish(c);
    return 0;
}
