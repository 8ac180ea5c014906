#include "tools/capture_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

bool parse_count(std::string_view text, int low, int high, int& value) {
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    if (parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// A positive decimal number of seconds, at most a day.
bool parse_seconds(std::string_view text, double& value) {
    double parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    if (!std::isfinite(parsed) || parsed <= 0 || parsed > 86400) return false;
    value = parsed;
    return true;
}

// "WxH", both sides within the video limits.
bool parse_size(std::string_view text, int& width, int& height) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    return parse_count(text.substr(0, x), min_video_side, max_video_side, width) &&
           parse_count(text.substr(x + 1), min_video_side, max_video_side, height);
}

VideoFormat format_for(std::string_view path) {
    std::string lower(path);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto ends_with = [&](std::string_view tail) {
        return lower.size() > tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (ends_with(".mp4")) return VideoFormat::h264_aac;
    if (ends_with(".mkv")) return VideoFormat::ffv1_flac;
    return VideoFormat::none;
}

bool takes_value(std::string_view option) {
    for (std::string_view known : {"-o", "--frames", "--every", "--audio", "--hashes", "--fps", "--size", "--sheet",
                                   "--from", "--to"})
        if (option == known) return true;
    return false;
}

}  // namespace

const char* capture_usage() {
    return "usage: zandrik-capture [-o FILE.mp4|FILE.mkv [--size WxH] [--square-pixels]]\n"
           "                       [--frames DIR [--every N] [--raw]] [--audio FILE.wav]\n"
           "                       [--sheet FILE.png [--every SECONDS]] [--hashes FILE]\n"
           "                       [--fps N] [--from POS] [--to POS]\n"
           "Runs the show on the offline clock, as fast as the machine goes.\n"
           "  -o FILE.mp4      H.264 video with AAC sound, through the ffmpeg program\n"
           "  -o FILE.mkv      lossless FFV1 video with FLAC sound\n"
           "  --size WxH       video size (default 1600x1200: each pixel a 5x6 block); the\n"
           "                   picture keeps 4:3, nearest neighbour, black bars around it\n"
           "  --square-pixels  keep the 320x200 proportions (8:5; default size 1600x1000)\n"
           "  --frames DIR     one PNG per frame (frame_000000.png, ...), created if missing\n"
           "  --every N        with --frames: only every N-th frame (frame numbers keep counting)\n"
           "  --raw            frame_000000.raw: the surface's 128000 bytes, RGB565 little-endian\n"
           "  --audio FILE     the music as a 16-bit stereo WAV file\n"
           "  --sheet FILE     a contact sheet: frames with their time, song position and number\n"
           "  --every SECONDS  with --sheet: one frame every so many seconds (default 10)\n"
           "  --hashes FILE    one line per frame: number, frame_ticks, music_position,\n"
           "                   64-bit FNV-1a of the frame's 128000 bytes\n"
           "  --fps N          frames per second of show, 1 to 70 (default 70); the music's\n"
           "                   70 Hz ticks stay, each frame shows 1/N s of it\n"
           "  --from POS       write from the first frame at song position POS on\n"
           "  --to POS         stop writing at the first frame at song position POS\n"
           "The show is always computed from its start; --from and --to only choose\n"
           "the stretch that is written, the same frames as in a whole capture.\n";
}

bool parse_capture_options(int argc, char** argv, CaptureOptions& options, std::string& error) {
    options = CaptureOptions{};
    std::string_view every_text;
    bool size_given = false;
    bool to_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        if (option == "--raw") {
            options.raw = true;
            continue;
        }
        if (option == "--square-pixels") {
            options.square_pixels = true;
            continue;
        }
        if (!takes_value(option)) {
            error = "unknown option '" + std::string(option) + "'";
            return false;
        }
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            error = std::string(option) + " needs a value";
            return false;
        }
        const std::string_view value = argv[++i];
        const std::string quoted = "'" + std::string(value) + "'";
        if (option == "-o") {
            options.video_file = value;
            options.video_format = format_for(value);
            if (options.video_format == VideoFormat::none) {
                error = "-o takes a file ending in .mp4 (H.264) or .mkv (lossless), not " + quoted;
                return false;
            }
        } else if (option == "--frames") {
            options.frames_directory = value;
        } else if (option == "--audio") {
            options.audio_file = value;
        } else if (option == "--hashes") {
            options.hashes_file = value;
        } else if (option == "--sheet") {
            options.sheet_file = value;
        } else if (option == "--every") {
            every_text = value;
        } else if (option == "--size") {
            size_given = true;
            if (!parse_size(value, options.video_width, options.video_height)) {
                error = "--size takes WIDTHxHEIGHT, each 16 to 8192, not " + quoted;
                return false;
            }
        } else if (option == "--fps") {
            if (!parse_count(value, 1, max_capture_fps, options.frames_per_second)) {
                error = "--fps takes a whole number from 1 to 70, not " + quoted;
                return false;
            }
        } else if (option == "--from") {
            if (!parse_count(value, 0, max_song_position, options.from_position)) {
                error = "--from takes a song position from 0 to 255, not " + quoted;
                return false;
            }
        } else {  // --to
            if (!parse_count(value, 1, max_song_position + 1, options.to_position)) {
                error = "--to takes a song position from 1 to 256, not " + quoted;
                return false;
            }
            to_given = true;
        }
    }

    const bool frames = !options.frames_directory.empty(), sheet = !options.sheet_file.empty();
    if (!every_text.empty()) {
        if (frames && sheet) {
            error = "--every is ambiguous with both --frames and --sheet; capture them in two runs";
            return false;
        }
        if (!frames && !sheet) {
            error = "--every needs --frames DIR or --sheet FILE";
            return false;
        }
        if (frames && !parse_count(every_text, 1, std::numeric_limits<int>::max(), options.every)) {
            error = "--every takes a whole number from 1 up, not '" + std::string(every_text) + "'";
            return false;
        }
        if (sheet && !parse_seconds(every_text, options.sheet_every_seconds)) {
            error = "--every takes seconds above 0, not '" + std::string(every_text) + "'";
            return false;
        }
    }
    if (options.raw && !frames) {
        error = "--raw needs --frames DIR";
        return false;
    }
    if ((size_given || options.square_pixels) && options.video_file.empty()) {
        error = std::string(size_given ? "--size" : "--square-pixels") + " needs -o FILE";
        return false;
    }
    if (!size_given && options.square_pixels) options.video_height = 1000;  // 5x5 blocks
    if (options.video_format == VideoFormat::h264_aac &&
        (options.video_width % 2 != 0 || options.video_height % 2 != 0)) {
        error = "--size " + std::to_string(options.video_width) + "x" + std::to_string(options.video_height) +
                ": H.264 needs an even width and height";
        return false;
    }
    if (to_given && options.to_position <= options.from_position) {
        error = "--to " + std::to_string(options.to_position) + " must come after --from " +
                std::to_string(options.from_position);
        return false;
    }
    return true;
}
