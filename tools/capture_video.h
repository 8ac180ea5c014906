// The video writer: the ffmpeg program fed over two pipes, the pictures on its
// standard input and the 16-bit stereo samples on descriptor 3. Each frame
// goes with exactly the samples heard while it is shown, both streams start
// at the first frame, so picture and sound cannot drift apart. An encoder may
// also take only the pictures or only the sound: a stretch of a video
// encoded on its own, or the sound of a whole video whose stretches are
// encoded side by side (tools/capture_stretches.h).
//
// Each stream has a writer thread of its own, so ffmpeg may read either one
// ahead of the other (it reads a while of one input before it opens the
// next) without both sides waiting on each other. For H.264 the frames are
// scaled and turned into YUV 4:2:0 on the picture's writer, so ffmpeg only
// encodes; for lossless FFV1 the 320x200 frames go as they are and ffmpeg
// scales them (its nearest neighbour of 8-bit RGB is exact), with FFV1 spread
// over slice threads. The vga look is drawn at the video's size on the
// picture's writer (platform/video/vga_look.h) and goes to ffmpeg as 8-bit
// RGB, which ffmpeg turns into YUV.
//
// Frames wait in a ring of a few slots, so the show waits for a slow
// encoder; a spooled encoder keeps them instead in a file of its own
// (deleted as soon as it is made, so nothing is left however the capture
// ends) and the show never waits for it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/video/window_layout.h"
#include "tools/capture_options.h"

struct rusage;
class YuvScaler;
namespace video {
class VgaLook;
}

struct VideoSettings {
    std::string path;
    VideoFormat format = VideoFormat::h264_aac;
    int frames_per_second = 70;
    int width = 1600, height = 1200;             // the whole video
    video::Viewport picture{0, 0, 1600, 1200};  // where the 320x200 frame goes in it
    int sample_rate = 48000;
    std::string h264_preset = "slow";  // x264's trade of encoding speed against size
    int h264_quality = 25;              // constant rate factor, 0 (lossless) to 51
    bool native_master = false;         // 320x200 as it is, marked for display at 4:3
    Look look = Look::sharp;
    bool pictures = true, sound = true;  // the streams this encoder takes; at least one
    int threads = 0;                     // encoder threads; 0: as many as suit one encoder alone
    bool faststart = true;               // H.264: the index first, for playing while downloading
    std::string spool_directory;         // not empty: frames spooled to a file there, never waited for
    std::string name;                    // what failures call the file; empty: its path
};

// The name ffmpeg writes to until the video is complete: hidden, beside
// `path`, so the rename at the end stays on one file system.
std::string unfinished_video_path(const std::string& path);

// The picture's place in a width x height video: 4:3, or 8:5 with square pixels.
video::Viewport video_picture(int width, int height, bool square_pixels);

// The encoder threads ffmpeg is given for these settings.
int encoder_threads(const VideoSettings& settings);

// The ffmpeg command line for these settings, program name first.
std::vector<std::string> ffmpeg_arguments(const VideoSettings& settings);

class VideoEncoder {
public:
    VideoEncoder();
    ~VideoEncoder();  // an encoder still running is aborted
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Starts ffmpeg; false with the reason (ffmpeg missing, no pipes) in `error`.
    bool start(const VideoSettings& settings, std::string& error);
    // The same in two steps: prepare() takes the settings and makes the
    // spool, and an encoder with a spool takes frames from then on; launch()
    // starts ffmpeg, which is handed the frames kept so far first.
    bool prepare(const VideoSettings& settings, std::string& error);
    bool launch(std::string& error, int threads = 0);  // threads > 0: x264's, in place of the settings'
    bool running() const { return pid_ > 0; }
    // Whether ffmpeg has ended (without waiting); finish() then says how.
    bool exited();
    // When ffmpeg was started and ended, and the CPU time it took (user and
    // system, its threads together); known once it has ended.
    std::chrono::steady_clock::time_point launched_at() const { return launched_at_; }
    std::chrono::steady_clock::time_point ended_at() const { return ended_at_; }
    double cpu_seconds() const { return cpu_seconds_; }

    // Queues one 320x200 frame with the interleaved stereo samples heard while
    // it is shown (either is ignored when the encoder does not take it);
    // waits while the queue is full. False once ffmpeg has stopped taking
    // data, with the reason in `error`.
    bool add_frame(const uint16_t* pixels, const int16_t* samples, std::size_t sample_frames, std::string& error);

    // No more frames come: each stream is closed once its writer has handed
    // ffmpeg everything, so ffmpeg can finish while others still work.
    void close_input();
    // Frames handed to ffmpeg so far (of the slower stream), and frames queued.
    uint64_t frames_written();
    uint64_t frames_queued();
    // Ends both streams and waits for ffmpeg to finish the file; false when it failed.
    bool finish(std::string& error);
    // Stops ffmpeg at once and removes the unfinished file.
    void abort();
    // The same from a signal handler: only async-signal-safe calls, no waiting.
    void kill_from_signal();

private:
    struct Slot {
        std::vector<uint16_t> pixels;
        std::vector<int16_t> samples;
    };
    static constexpr int queue_slots = 16;

    enum Stream { picture_stream, sound_stream };
    void write_stream(Stream stream);  // the body of each writer thread
    bool write_slot(Stream stream, const Slot& slot, uint64_t frame);
    bool write_picture(const uint16_t* pixels);
    bool takes(Stream stream) const { return stream == picture_stream ? settings_.pictures : settings_.sound; }
    uint64_t slowest_written() const;
    std::string name() const;
    bool write_all(int fd, const void* bytes, std::size_t size);
    void stop_writers();
    void close_pipes();
    int wait_for_exit();  // ffmpeg's exit status, reaped once
    void release_buffers();
    void reaped(int status, const struct rusage& usage);

    VideoSettings settings_;
    std::string unfinished_path_;  // what ffmpeg writes; renamed to settings_.path at the end
    volatile pid_t pid_ = -1;
    volatile bool exited_ = false;  // pid_ reaped: never signalled again
    int exit_status_ = 0;
    std::chrono::steady_clock::time_point launched_at_, ended_at_;
    double cpu_seconds_ = 0;
    int video_fd_ = -1, audio_fd_ = -1;
    std::unique_ptr<YuvScaler> scaler_;       // H.264 in the sharp and blocks looks
    std::unique_ptr<video::VgaLook> vga_;     // the vga look
    std::vector<uint8_t> picture_;            // one converted frame
    int spool_fd_ = -1;                       // spooled frames, frame n at n * 128000 bytes
    std::vector<uint16_t> spooled_;           // the frame read back from the spool

    // A ring of slots: frame n goes into slot n % queue_slots, which is free
    // again once both writers are past it.
    std::thread writers_[2];
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    uint64_t queued_ = 0;          // frames handed in so far
    uint64_t written_[2] = {0, 0};  // frames each writer has written
    bool closing_ = false;         // no more frames come
    bool failed_ = false;          // a writer stopped: ffmpeg took no more
    std::string failure_;
};
