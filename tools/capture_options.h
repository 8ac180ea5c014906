// Command line of zandrik-capture.
#pragma once

#include <string>

#include "shell/command_line.h"

enum class VideoFormat {
    none,
    h264_aac,   // .mp4: H.264 video, AAC audio
    ffv1_flac,  // .mkv: lossless FFV1 video, FLAC audio
};

// How the frame is drawn into the video's picture.
enum class Look {
    sharp,   // nearest neighbour into the exact 4:3 (or 8:5) rectangle
    blocks,  // whole blocks near 4:3, nearest
    vga,     // a VGA monitor's scanlines, beam, mask and glow (platform/video/vga_look.h)
};

// One end of the stretch written: a song position or a time of the show.
struct StretchBound {
    int position = -1;    // song position; -1: not by position
    double seconds = -1;  // seconds of show; -1: not by time
    bool set() const { return position >= 0 || seconds >= 0; }
};

struct CaptureOptions {
    std::string video_file;             // -o; empty: no video
    VideoFormat video_format = VideoFormat::none;
    int video_width = 1600;             // --size; the picture is fitted inside with black bars
    int video_height = 1200;
    bool square_pixels = false;         // 320x200 proportions (8:5) instead of 4:3
    std::string h264_preset = "slow";   // x264's trade of encoding speed against size
    int h264_quality = 25;              // x264's constant rate factor: lower is better, 0 is lossless
    Look look = Look::sharp;            // --look
    int encoders = 0;                   // H.264 stretches encoded at once; 0: one per core
    std::string stretch_times_file;     // not empty: the stretches' times and CPU written there
    int stretches = 0;                  // H.264 stretches the video is cut into; 0: chosen by length and encoders
    std::string frames_directory;       // empty: no frame files
    int every = 1;                      // with --frames: write every N-th frame
    bool raw = false;                   // frames as the surface's bytes instead of PNG
    std::string audio_file;             // empty: no WAV
    std::string hashes_file;            // empty: no hash list
    std::string sheet_file;             // empty: no contact sheet
    double sheet_every_seconds = 10;    // with --sheet: one frame every so many seconds of show
    int frames_per_second = 70;         // display frames per second of the offline clock, 1..70
    StretchBound from;                  // the first frame written; unset: the start of the show
    StretchBound to;                    // writing stops at this frame; unset: the end of the show
    bool quiet = false;                 // no progress line
};

constexpr int max_capture_fps = 70;
constexpr int max_song_position = 255;  // an XM order list holds at most 256 entries
constexpr int min_video_side = 16;
constexpr int max_video_side = 8192;
constexpr int max_encoders = 64;
constexpr int max_stretches = 1000;
constexpr int native_width = 320;       // --size 320x200: the show's own pixels, shown at 4:3 by the player
constexpr int native_height = 200;

// The show's parts with the song positions they run between, for --part.
struct ShowPart {
    const char* name;
    int first_position;
    int end_position;  // -1: the part runs to the end of the show
};
extern const ShowPart show_parts[7];

// Declares every option on a parser bound to `options`; --every is kept
// as text in `every_text`, since it counts frames or seconds.
command_line::Parser capture_command_line(CaptureOptions& options, std::string& every_text);

// Reads argv into `options`: Outcome::run when the command line holds
// something to write and its options go together; else the outcome, with
// the one-line reason in `error` for bad usage.
command_line::Outcome parse_capture_options(int argc, char** argv, CaptureOptions& options, std::string& error);

// The --help text.
std::string capture_usage();
