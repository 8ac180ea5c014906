#include "tools/capture_options.h"

#include <charconv>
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

}  // namespace

const char* capture_usage() {
    return "usage: zandrik-capture [--frames DIR [--every N] [--raw]] [--audio FILE.wav]\n"
           "                       [--hashes FILE] [--fps N]\n"
           "Runs the show on the offline clock, as fast as the machine goes.\n"
           "  --frames DIR     one PNG per frame (frame_000000.png, ...), created if missing\n"
           "  --every N        only every N-th frame (frame numbers keep counting)\n"
           "  --raw            frame_000000.raw: the surface's 128000 bytes, RGB565 little-endian\n"
           "  --audio FILE     the music as a 16-bit stereo WAV file\n"
           "  --hashes FILE    one line per frame: number, frame_ticks, music_position,\n"
           "                   64-bit FNV-1a of the frame's 128000 bytes\n"
           "  --fps N          display frames per second, 1 to 70 (default 70)\n";
}

bool parse_capture_options(int argc, char** argv, CaptureOptions& options, std::string& error) {
    options = CaptureOptions{};
    bool every_given = false;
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
        const bool takes_value = option == "--frames" || option == "--every" ||
                                 option == "--audio" || option == "--hashes" || option == "--fps";
        if (!takes_value) {
            error = "unknown option '" + std::string(option) + "'";
            return false;
        }
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            error = std::string(option) + " needs a value";
            return false;
        }
        const std::string_view value = argv[++i];
        if (option == "--frames") {
            options.frames_directory = value;
        } else if (option == "--audio") {
            options.audio_file = value;
        } else if (option == "--hashes") {
            options.hashes_file = value;
        } else if (option == "--every") {
            every_given = true;
            if (!parse_count(value, 1, std::numeric_limits<int>::max(), options.every)) {
                error = "--every takes a whole number from 1 up, not '" + std::string(value) + "'";
                return false;
            }
        } else if (!parse_count(value, 1, max_capture_fps, options.frames_per_second)) {
            error = "--fps takes a whole number from 1 to 70, not '" + std::string(value) + "'";
            return false;
        }
    }
    if ((every_given || options.raw) && options.frames_directory.empty()) {
        error = std::string(every_given ? "--every" : "--raw") + " needs --frames DIR";
        return false;
    }
    return true;
}
