// An H.264 video encoded in stretches side by side: the show runs once, from
// its start as always, and each frame goes to the encoder of the stretch it
// belongs to, an ffmpeg process of its own started when the show reaches
// that stretch. The show runs far faster than x264, so the frames of the
// stretches still waiting for their encoder are spooled to files (see
// VideoEncoder's spool) rather than held back. The sound is one stream over
// the whole video, encoded beside them. At the end the stretches, each
// beginning on a keyframe, are joined without encoding again (ffmpeg's
// concat demuxer) and the sound muxed in; what is shown is the frames of a
// single encode, frame for frame.
//
// The pieces live in a hidden folder beside the video until the join, which
// is renamed into place; nothing is left behind on failure or interruption.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/capture_video.h"

// How many stretches for a capture of `frames` frames at `frames_per_second`
// on a machine of `cores`: one per core, each at least min_stretch_seconds of
// show; below two, 1 (a single encoder does it faster).
int automatic_stretch_count(uint64_t frames, int frames_per_second, unsigned cores);
constexpr double min_stretch_seconds = 5;

// The first frame of each of `stretches` stretches of `frames` frames (the
// last runs to the end, however long the show turns out to be).
std::vector<uint64_t> stretch_starts(uint64_t frames, int stretches);

class StretchedVideo {
public:
    StretchedVideo() = default;
    ~StretchedVideo();  // anything unfinished is aborted
    StretchedVideo(const StretchedVideo&) = delete;
    StretchedVideo& operator=(const StretchedVideo&) = delete;

    // Makes the folder of pieces and starts the sound's encoder; the video
    // is to hold about `expected_frames` frames in `stretches` stretches.
    bool start(const VideoSettings& settings, uint64_t expected_frames, int stretches, std::string& error);
    bool running() const { return started_; }

    // The next frame of the video with the samples heard while it is shown;
    // starts the next stretch's encoder on its first frame.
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

    VideoSettings settings_;
    bool started_ = false;
    std::string folder_;
    std::vector<uint64_t> starts_;
    std::vector<std::unique_ptr<VideoEncoder>> stretches_;  // all made at start, spawned as reached
    std::unique_ptr<VideoEncoder> sound_;
    std::vector<std::string> pieces_;  // every file that may lie in the folder, for removal
    std::string list_path_, joined_unfinished_;
    volatile pid_t join_pid_ = -1;
    uint64_t given_ = 0;
    int current_ = -1;  // the stretch taking frames
};
