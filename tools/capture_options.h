// Command line of zandrik-capture.
#pragma once

#include <string>

enum class VideoFormat {
    none,
    h264_aac,   // .mp4: H.264 video, AAC audio
    ffv1_flac,  // .mkv: lossless FFV1 video, FLAC audio
};

struct CaptureOptions {
    std::string video_file;             // -o; empty: no video
    VideoFormat video_format = VideoFormat::none;
    int video_width = 1600;             // --size; the picture is fitted inside with black bars
    int video_height = 1200;
    bool square_pixels = false;         // 320x200 proportions (8:5) instead of 4:3
    std::string frames_directory;       // empty: no frame files
    int every = 1;                      // with --frames: write every N-th frame
    bool raw = false;                   // frames as the surface's bytes instead of PNG
    std::string audio_file;             // empty: no WAV
    std::string hashes_file;            // empty: no hash list
    std::string sheet_file;             // empty: no contact sheet
    double sheet_every_seconds = 10;    // with --sheet: one frame every so many seconds of show
    int frames_per_second = 70;         // display frames per second of the offline clock, 1..70
    int from_position = 0;              // first song position written
    int to_position = -1;               // song position at which writing stops; -1: the end of the show
    bool help = false;
};

constexpr int max_capture_fps = 70;
constexpr int max_song_position = 255;  // an XM order list holds at most 256 entries
constexpr int min_video_side = 16;
constexpr int max_video_side = 8192;

// Fills `options` from argv; false with a one-line reason in `error`.
bool parse_capture_options(int argc, char** argv, CaptureOptions& options, std::string& error);

// The usage text printed by --help and after an option error.
const char* capture_usage();
