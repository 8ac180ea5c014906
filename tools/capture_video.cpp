// The video writer: ffmpeg fed pictures on standard input and samples on descriptor 3.
#include "tools/capture_video.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/capture_yuv.h"

// Runs ffmpeg as a child process and feeds it pictures and sound through two pipes, each served by
// its own thread. start() makes the pipes, spawns ffmpeg and launches the writers; add_frame()
// copies a frame and its samples into a ring of slots; both writers read each slot at their own
// pace. The mutex guards the counters and flags, and one condition variable announces every change
// to them. finish() drains the queue before it ends the streams, while abort() kills ffmpeg first.
extern char** environ;

namespace {

constexpr int audio_descriptor = 3;   // ffmpeg reads the sound from "pipe:3"
constexpr int pipe_bytes = 1 << 20;   // fewer, larger hand-overs between the processes
// If a pipe end already sat on 0 or 3, one dup2 in the child could overwrite the other's source,
// or copy a descriptor onto itself.
constexpr int first_private_fd = 10;  // our pipe ends stay clear of 0 to 3

// H.264: the fastest preset keeps a whole show several times faster than
// real time at 1600x1200; the flat blocks compress well even so. Frame
// threads beyond a handful only add waiting at this size.
const char* const h264_preset = "ultrafast";
const char* const h264_quality = "22";  // constant rate factor: lower is better; the blocks stay crisp at 22
const char* const aac_bitrate = "256k";
constexpr unsigned most_h264_threads = 8;

std::string number(long value) { return std::to_string(value); }

// A descriptor moved above the standard ones, closed in ffmpeg.
int private_descriptor(int fd) {
    // Close-on-exec matters for the write ends: if ffmpeg inherited them it would hold its own
    // inputs open and never see them end. The original is closed even when the copy fails, and the
    // -1 is left for make_pipe to notice.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, first_private_fd);
    close(fd);
    return moved;
}

bool make_pipe(int& read_end, int& write_end) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    read_end = private_descriptor(fds[0]);
    write_end = private_descriptor(fds[1]);
    if (read_end < 0 || write_end < 0) return false;
    fcntl(write_end, F_SETPIPE_SZ, pipe_bytes);  // a hint: the default size works too
    return true;
}

std::vector<std::string> video_input(const VideoSettings& s) {
    // Raw video carries no frame boundaries, so size and pixel format must match what write_slot
    // sends byte for byte: converted pictures at full size for H.264, native frames otherwise.
    const bool h264 = s.format == VideoFormat::h264_aac;
    const std::string size = h264 ? number(s.width) + "x" + number(s.height)
                                  : number(video::mode_width) + "x" + number(video::mode_height);
    return {"-f", "rawvideo", "-pixel_format", h264 ? "yuv420p" : "rgb565le", "-video_size", size, "-framerate",
            number(s.frames_per_second)};
}

// FFV1: to 8-bit RGB at 320x200 first (RGB565 widened by repeating its top
// bits, exact), then nearest neighbour to the picture's size, then the bars.
std::string lossless_filter(const VideoSettings& s) {
    std::string chain =
        "format=bgr0,scale=" + number(s.picture.width) + ":" + number(s.picture.height) + ":flags=neighbor";
    // Bars are added only when the picture does not fill the video. A 1440x1080 picture at x 240
    // in 1920x1080 appends pad=1920:1080:240:0.
    if (s.picture.width != s.width || s.picture.height != s.height)
        chain += ",pad=" + number(s.width) + ":" + number(s.height) + ":" + number(s.picture.x) + ":" +
                 number(s.picture.y) + ":color=black";
    return chain;
}

}  // namespace

video::Viewport video_picture(int width, int height, bool square_pixels) {
    return square_pixels ? video::fit_aspect(width, height, 8, 5) : video::fit_aspect(width, height, 4, 3);
}

// Order carries meaning here: ffmpeg applies options to the next input or output named after them,
// so each input's options stand before its -i, and the encoder options stand between the last
// input and the path.
std::vector<std::string> ffmpeg_arguments(const VideoSettings& s) {
    std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    // Both inputs are raw with their formats given: no probing, which would
    // read seconds of one pipe before touching the other.
    const std::vector<std::string> raw_input = {"-probesize", "32", "-analyzeduration", "0", "-thread_queue_size",
                                                "64"};
    a.insert(a.end(), raw_input.begin(), raw_input.end());
    const std::vector<std::string> picture = video_input(s);
    a.insert(a.end(), picture.begin(), picture.end());
    a.insert(a.end(), {"-i", "pipe:0"});
    a.insert(a.end(), raw_input.begin(), raw_input.end());
    a.insert(a.end(), {"-f", "s16le", "-sample_rate", number(s.sample_rate), "-ch_layout", "stereo", "-i",
                       "pipe:" + number(audio_descriptor), "-map", "0:v", "-map", "1:a"});
    if (s.format == VideoFormat::h264_aac) {
        // hardware_concurrency() may return 0 when the count is unknown, which becomes 2 here; 16
        // becomes 8.
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, most_h264_threads);
        a.insert(a.end(), {"-c:v", "libx264", "-preset", h264_preset, "-crf", h264_quality, "-threads",
                           number(threads), "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                           "bt709", "-color_range", "tv", "-c:a", "aac", "-b:a", aac_bitrate, "-movflags",
                           "+faststart", "-f", "mp4"});
    } else {
        a.insert(a.end(), {"-filter:v", lossless_filter(s), "-c:v", "ffv1", "-level", "3", "-slices", "16",
                           "-slicecrc", "0", "-g", "1", "-pix_fmt", "bgr0", "-c:a", "flac", "-f", "matroska"});
    }
    a.push_back(s.path);
    return a;
}

VideoEncoder::VideoEncoder() = default;

VideoEncoder::~VideoEncoder() {
    // Besides stopping ffmpeg, this joins the writers: destroying a std::thread that is still
    // joinable terminates the program.
    if (running()) abort();
}

bool VideoEncoder::start(const VideoSettings& settings, std::string& error) {
    settings_ = settings;
    int video_read = -1, audio_read = -1;
    if (!make_pipe(video_read, video_fd_) || !make_pipe(audio_read, audio_fd_)) {
        error = std::string("pipes to ffmpeg: ") + std::strerror(errno);
        close_pipes();
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lack the close-on-exec flag, so 0 and 3 stay open in ffmpeg while
    // the private pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, video_read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, audio_read, audio_descriptor);
    const std::vector<std::string> args = ffmpeg_arguments(settings);
    std::vector<char*> argv;
    // The pointers refer into args, which must stay alive and unchanged until the spawn call
    // returns.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its read ends. While it held one, a write after ffmpeg's exit would
    // block on a full pipe instead of failing.
    close(video_read);
    close(audio_read);
    // posix_spawnp returns the error number itself, so errno is not consulted here.
    if (spawned != 0) {
        pid_ = -1;
        error = spawned == ENOENT ? "ffmpeg: not found on PATH (install ffmpeg to write videos)"
                                  : std::string("ffmpeg: ") + std::strerror(spawned);
        close_pipes();
        return false;
    }

    if (settings.format == VideoFormat::h264_aac) {
        scaler_ = std::make_unique<YuvScaler>(settings.width, settings.height, settings.picture);
        picture_.resize(scaler_->frame_bytes());
    }
    // All shared state is set before the threads start, as they look at it immediately; until then
    // no lock is needed.
    slots_.assign(queue_slots, Slot{std::vector<uint16_t>(video::mode_width * video::mode_height), {}});
    queued_ = written_[picture_stream] = written_[sound_stream] = 0;
    closing_ = failed_ = false;
    failure_.clear();
    writers_[picture_stream] = std::thread(&VideoEncoder::write_stream, this, picture_stream);
    writers_[sound_stream] = std::thread(&VideoEncoder::write_stream, this, sound_stream);
    return true;
}

bool VideoEncoder::add_frame(const uint16_t* pixels, const int16_t* samples, std::size_t sample_frames,
                             std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] {
        // The slower writer decides. With 20 frames queued, 6 pictures and 4 sounds written, 20 -
        // 4 = 16 slots are taken and the caller waits. A failure also ends the wait, since the
        // counters would no longer move.
        return queued_ - std::min(written_[picture_stream], written_[sound_stream]) < queue_slots || failed_;
    });
    if (failed_) {
        error = failure_;
        return false;
    }
    Slot& slot = slots_[queued_ % queue_slots];
    // The slot's size sets how much is read, so pixels must point to a full native frame. Both
    // inputs are copied and can be reused once the call returns.
    std::copy(pixels, pixels + slot.pixels.size(), slot.pixels.begin());
    slot.samples.assign(samples, samples + sample_frames * 2);
    ++queued_;
    changed_.notify_all();
    return true;
}

void VideoEncoder::write_stream(Stream stream) {
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return written_[stream] < queued_ || closing_ || failed_; });
        // closing_ alone does not end the loop: frames still queued are written first.
        if (failed_ || written_[stream] == queued_) return;  // stopped, or closing with everything written
        const Slot& slot = slots_[written_[stream] % queue_slots];
        // The write can block for long, so it runs unlocked. The slot stays unchanged meanwhile,
        // because add_frame cannot reuse it until this stream's counter has moved past it.
        lock.unlock();
        const bool written = write_slot(stream, slot);
        lock.lock();
        // One stream's failure stops the other writer at its next check and wakes a waiting
        // add_frame. The message was stored before this flag is set, so whoever sees the flag
        // finds the reason.
        if (!written) failed_ = true;
        else ++written_[stream];
        changed_.notify_all();
        if (!written) return;
    }
}

bool VideoEncoder::write_slot(Stream stream, const Slot& slot) {
    if (stream == sound_stream)
        return write_all(audio_fd_, slot.samples.data(), slot.samples.size() * sizeof(int16_t));
    if (scaler_) {
        // The scaler and picture_ need no lock, as only the picture's writer gets here.
        scaler_->convert(slot.pixels.data(), picture_.data());
        return write_all(video_fd_, picture_.data(), picture_.size());
    }
    // rgb565le: the surface's own bytes on a little-endian machine.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "frames go to ffmpeg in memory order");
    return write_all(video_fd_, slot.pixels.data(), slot.pixels.size() * sizeof(uint16_t));
}

bool VideoEncoder::write_all(int fd, const void* bytes, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        // A pipe may accept only part of the data, so the loop advances by what was taken; an
        // interrupted call is simply repeated.
        const ssize_t written = write(fd, p, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const std::string what = fd == video_fd_ ? "picture" : "sound";
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_.empty()) return false;  // the first failure says it
            failure_ = settings_.path + ": ffmpeg stopped taking the " + what +
                       (errno == EPIPE ? "" : std::string(" (") + std::strerror(errno) + ")");
            return false;
        }
        p += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void VideoEncoder::stop_writers() {
    {
        // The lock is released before joining, since the writers need it to finish their last
        // frames.
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    for (std::thread& writer : writers_)
        if (writer.joinable()) writer.join();
}

void VideoEncoder::close_pipes() {
    for (int* fd : {&video_fd_, &audio_fd_}) {
        // Closing the write ends is how ffmpeg learns that its inputs are over. The -1 makes a
        // second call harmless.
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

bool VideoEncoder::finish(std::string& error) {
    if (!running()) return true;
    // The sequence is fixed: write what is queued, close the pipes, then wait. Waiting with a pipe
    // still open would hang, as ffmpeg would keep expecting data.
    stop_writers();
    close_pipes();
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // failed_ is read without the lock because both writers have been joined. ffmpeg can exit with
    // 0 although a stream broke off early, and that still counts as failure, with the writer's
    // message.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !failed_) return true;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        error = failure_;
    else
        error = settings_.path + ": ffmpeg failed (" +
                (WIFEXITED(status) ? "exit code " + number(WEXITSTATUS(status))
                                   : "signal " + number(WTERMSIG(status))) +
                ")";
    return false;
}

void VideoEncoder::abort() {
    if (!running()) return;
    // Killing ffmpeg first turns a write the writer is blocked in into a failure.
    kill(pid_, SIGKILL);
    stop_writers();
    close_pipes();
    // Collects the killed process so it does not linger as a zombie, and makes sure it is gone
    // before its output file is deleted.
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    std::remove(settings_.path.c_str());
}
