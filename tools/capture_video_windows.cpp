// The video writer in the Windows build: the capture runs no ffmpeg there
// (the zip ships none), so asking for a video says so before the show
// starts; frames, sound, hashes and the contact sheet are written as anywhere.
#include "tools/capture_video.h"

#include "platform/video/vga_look.h"
#include "tools/capture_yuv.h"

std::string unfinished_video_path(const std::string& path) { return path + ".unfinished"; }

video::Viewport video_picture(int width, int height, bool square_pixels) {
    if (width == video::mode_width && height == video::mode_height) return {0, 0, width, height};
    return square_pixels ? video::fit_aspect(width, height, 8, 5) : video::fit_aspect(width, height, 4, 3);
}

int encoder_threads(const VideoSettings& settings) { return settings.threads; }

std::vector<std::string> ffmpeg_arguments(const VideoSettings&) { return {}; }

VideoEncoder::VideoEncoder() = default;
VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::start(const VideoSettings& settings, std::string& error) {
    return prepare(settings, error) && launch(error);
}

bool VideoEncoder::prepare(const VideoSettings& settings, std::string&) {
    settings_ = settings;
    return true;
}

bool VideoEncoder::launch(std::string& error, int) {
    const VideoSettings& settings = settings_;
    error = settings.path + ": this build writes no video (it has no ffmpeg); --frames, --audio and --sheet write "
                            "the frames, the sound and a contact sheet";
    return false;
}

bool VideoEncoder::add_frame(const uint16_t*, const int16_t*, std::size_t, std::string& error) {
    error = "no video is being written";
    return false;
}

bool VideoEncoder::exited() { return false; }
bool VideoEncoder::finish(std::string&) { return true; }
void VideoEncoder::abort() {}
void VideoEncoder::kill_from_signal() {}
