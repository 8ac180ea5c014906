// An H.264 video encoded in stretches side by side: the show runs once, from
// its start as always, and each frame goes to the encoder of the stretch it
// belongs to, an ffmpeg process of its own. There are more stretches than
// encoders running at once: the first ones are started as the show reaches
// them, the others as running ones end, the costliest waiting one first (as
// its frames' detail and motion foretell it). The show runs far faster than
// x264, so the frames of the stretches still waiting for their encoder are
// spooled to files (see VideoEncoder's spool) rather than held back. The
// sound is one stream over the whole video, encoded beside them. At the end
// the stretches, each beginning on a keyframe, are joined without encoding
// again (ffmpeg's concat demuxer) and the sound muxed in; what is shown is
// the frames of a single encode, frame for frame.
//
// The pieces live in a hidden folder beside the video until the join, which
// is renamed into place; nothing is left behind on failure or interruption.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/capture_video.h"

// The shortest stretch the plan cuts: each stretch costs a keyframe more
// and its encoder's start, and shorter ones gain nothing at the tail.
constexpr double min_stretch_seconds = 4;

// The first frame of each of `stretches` even stretches of `frames` frames
// (the last runs to the end, however long the show turns out to be).
std::vector<uint64_t> stretch_starts(uint64_t frames, int stretches);

// The stretches for `encoders` running at once, longest first: each stretch
// takes a 2 x encoders-th of the frames not yet cut, at least `min_frames`
// (the last up to twice that), so the encoders are busy to about the same
// end however hard each stretch turns out; one stretch when there are fewer
// than twice `min_frames` frames.
std::vector<uint64_t> tapered_stretch_starts(uint64_t frames, int encoders, uint64_t min_frames);

// x264's threads for the stretch started `index`-th of `stretches` with
// `encoders` at once: one while at least `encoders` stretches are still to
// start after it (one thread costs the least CPU per frame, and the other
// encoders fill the cores), two for the last round and four for its last
// third, so the cores the finished encoders leave are taken up by those
// still running.
int stretch_threads(int index, int stretches, int encoders);

// What x264's work on a 320x200 frame is expected to be, in frames of a
// flat, still picture: it grows with the detail (the mean difference of
// horizontally neighbouring pixels' luma, 0 to 63) and with the share of
// pixels changed since the frame before (`previous`; none: all changed).
// Fitted to the CPU time of the show's stretches, which it follows closely
// (a correlation of 0.95); each waiting stretch is weighed by its frames'
// sum, so the costliest start first and the cheap ones fill the end.
double frame_weight(const uint16_t* pixels, const uint16_t* previous);

// One line of the --stretch-times table: a stretch's first frame in the
// video and its frames, its x264 threads, when its encoder started and ended
// (seconds from the start of the encoding), its CPU seconds and its weight
// (0: not weighed).
struct StretchTime {
    uint64_t first_frame = 0, frames = 0;
    int threads = 0;
    double started = 0, ended = 0, cpu = 0, weight = 0;
};
bool write_stretch_times(const std::string& path, const std::vector<StretchTime>& stretches, std::string& error);

class StretchedVideo {
public:
    StretchedVideo() = default;
    ~StretchedVideo();  // anything unfinished is aborted
    StretchedVideo(const StretchedVideo&) = delete;
    StretchedVideo& operator=(const StretchedVideo&) = delete;

    // Makes the folder of pieces and starts the sound's encoder; the video's
    // stretches begin at `starts` (the first at 0; the last runs to the end
    // of the show), at most `encoders` of them encoded at once.
    bool start(const VideoSettings& settings, const std::vector<uint64_t>& starts, int encoders,
               std::string& error);
    bool running() const { return started_; }
    // A table of the stretches written to `path` at the end: each one's
    // first frame, frames, x264 threads, when its ffmpeg started and ended
    // (seconds from start()), its CPU seconds and its weight.
    void set_times_file(const std::string& path) { times_path_ = path; }

    // The next frame of the video with the samples heard while it is shown;
    // the next stretch takes frames from its first on, and waiting stretches
    // are started as encoders end.
    bool add_frame(const uint16_t* pixels, const int16_t* samples, std::size_t sample_frames, std::string& error);

    // Frames handed to the picture encoders so far, and frames given.
    uint64_t frames_encoded();
    uint64_t frames_given() const { return given_; }

    // Waits for every encoder, calling `waiting` about ten times a second,
    // then joins the stretches and the sound into the video.
    bool finish(std::string& error, const std::function<void()>& waiting);
    void abort();
    // From a signal handler: every ffmpeg killed, every piece unlinked.
    void kill_from_signal();

private:
    void remove_pieces();
    bool join(std::string& error);
    // Finishes the stretches whose ffmpeg has ended and starts waiting ones
    // in their place; false when one failed.
    bool schedule(std::string& error);
    bool all_done() const { return done_ == current_ + 1; }
    bool write_times(std::string& error);

    VideoSettings settings_;
    bool started_ = false;
    std::string folder_;
    std::vector<uint64_t> starts_;
    std::vector<std::unique_ptr<VideoEncoder>> stretches_;  // all made at start, prepared as reached
    std::unique_ptr<VideoEncoder> sound_;
    std::vector<std::string> pieces_;  // every file that may lie in the folder, for removal
    std::string list_path_, joined_unfinished_;
    volatile pid_t join_pid_ = -1;
    uint64_t given_ = 0;
    int encoders_ = 1;     // the most encoding at once
    int current_ = -1;     // the stretch taking frames; those before it have all theirs
    int launched_ = 0;     // stretches started so far
    int done_ = 0;         // stretches finished
    bool input_closed_ = false;  // the show has ended: the last stretch has its frames too
    std::vector<bool> launched_flags_, finished_;
    std::vector<double> weights_;   // each stretch's frames weighed by frame_weight
    std::vector<uint16_t> previous_;  // the frame before, for the weight
    std::vector<int> threads_;
    std::string times_path_;
    std::chrono::steady_clock::time_point started_at_;
};
