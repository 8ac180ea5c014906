// ffmpeg on two pipes, fed by two writer threads; the file renamed into place when complete.
#include "tools/capture_video.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/video/vga_look.h"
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

// Frame threads beyond a handful only add waiting at 1600x1200.
const char* const aac_bitrate = "256k";
constexpr unsigned most_h264_threads = 8;
constexpr unsigned most_ffv1_threads = 16;  // one per slice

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

unsigned threads_up_to(unsigned most) { return std::clamp(std::thread::hardware_concurrency(), 2u, most); }

// What goes down the picture pipe: YUV 4:2:0 at the video's size for H.264,
// the 320x200 frame as it is for FFV1, and 8-bit RGB at the video's size in
// the vga look.
std::vector<std::string> video_input(const VideoSettings& s) {
    const bool h264 = s.format == VideoFormat::h264_aac;
    const bool full_size = h264 || s.look == Look::vga;
    const std::string size = full_size ? number(s.width) + "x" + number(s.height)
                                       : number(video::mode_width) + "x" + number(video::mode_height);
    const char* format = s.look == Look::vga ? "rgb24" : h264 ? "yuv420p" : "rgb565le";
    return {"-f", "rawvideo", "-pixel_format", format, "-video_size", size, "-framerate", number(s.frames_per_second)};
}

// FFV1: to 8-bit RGB at 320x200 first (RGB565 widened by repeating its top
// bits, exact), then nearest neighbour to the picture's size, then the bars.
// The vga look comes drawn at the video's size already.
std::string lossless_filter(const VideoSettings& s) {
    if (s.native_master || s.look == Look::vga) return "format=bgr0";
    std::string chain =
        "format=bgr0,scale=" + number(s.picture.width) + ":" + number(s.picture.height) + ":flags=neighbor";
    if (s.picture.width != s.width || s.picture.height != s.height)
        chain += ",pad=" + number(s.width) + ":" + number(s.height) + ":" + number(s.picture.x) + ":" +
                 number(s.picture.y) + ":color=black";
    return chain;
}

}  // namespace

std::string unfinished_video_path(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, name) + "." + path.substr(name) + ".unfinished-" + number(getpid());
}

video::Viewport video_picture(int width, int height, bool square_pixels) {
    if (width == video::mode_width && height == video::mode_height) return {0, 0, width, height};
    return square_pixels ? video::fit_aspect(width, height, 8, 5) : video::fit_aspect(width, height, 4, 3);
}

int encoder_threads(const VideoSettings& s) {
    if (s.threads > 0) return s.threads;
    return static_cast<int>(
        threads_up_to(s.format == VideoFormat::h264_aac ? most_h264_threads : most_ffv1_threads));
}

std::vector<std::string> ffmpeg_arguments(const VideoSettings& s) {
    std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    // Both inputs are raw with their formats given: no probing, which would
    // read seconds of one pipe before touching the other.
    const std::vector<std::string> raw_input = {"-probesize", "32", "-analyzeduration", "0", "-thread_queue_size",
                                                "64"};
    const bool h264 = s.format == VideoFormat::h264_aac;
    std::string sound_pipe = "pipe:" + number(audio_descriptor);
    if (s.pictures) {
        a.insert(a.end(), raw_input.begin(), raw_input.end());
        const std::vector<std::string> picture = video_input(s);
        a.insert(a.end(), picture.begin(), picture.end());
        a.insert(a.end(), {"-i", "pipe:0"});
    } else {
        sound_pipe = "pipe:0";  // the sound alone comes on standard input
    }
    if (s.sound) {
        a.insert(a.end(), raw_input.begin(), raw_input.end());
        a.insert(a.end(),
                 {"-f", "s16le", "-sample_rate", number(s.sample_rate), "-ch_layout", "stereo", "-i", sound_pipe});
    }
    if (s.pictures) a.insert(a.end(), {"-map", "0:v"});
    if (s.sound) a.insert(a.end(), {"-map", s.pictures ? "1:a" : "0:a"});
    const std::string threads = number(encoder_threads(s));
    if (h264) {
        if (s.pictures) {
            // RGB of the vga look into BT.709 limited-range YUV, as the other looks are.
            if (s.look == Look::vga)
                a.insert(a.end(), {"-filter:v", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p"});
            // The animation tuning suits the show's flat areas and hard block edges:
            // measured smaller than the default tuning at the same quality.
            a.insert(a.end(), {"-c:v", "libx264", "-preset", s.h264_preset, "-tune", "animation", "-crf",
                               number(s.h264_quality)});
            // Lossless H.264 needs the 4:4:4 Predictive profile, which x264 picks itself.
            if (s.h264_quality > 0) a.insert(a.end(), {"-profile:v", "high"});
            a.insert(a.end(), {"-threads", threads, "-colorspace", "bt709", "-color_primaries", "bt709",
                               "-color_trc", "bt709", "-color_range", "tv"});
        }
        if (s.sound) a.insert(a.end(), {"-c:a", "aac", "-b:a", aac_bitrate});
        if (s.faststart) a.insert(a.end(), {"-movflags", "+faststart"});
        a.insert(a.end(), {"-f", "mp4"});
    } else {
        if (s.pictures)
            a.insert(a.end(), {"-filter:v", lossless_filter(s), "-c:v", "ffv1", "-level", "3", "-slices", "16",
                               "-slicecrc", "0", "-g", "1", "-threads", threads, "-pix_fmt", "bgr0"});
        if (s.sound) a.insert(a.end(), {"-c:a", "flac"});
        a.insert(a.end(), {"-f", "matroska"});
    }
    // The show's own pixels are 5:6 (320x200 on a 4:3 screen).
    if (s.native_master && s.pictures) a.insert(a.end(), {"-aspect", "4:3"});
    a.push_back(unfinished_video_path(s.path));
    return a;
}

VideoEncoder::VideoEncoder() = default;

std::string VideoEncoder::name() const { return settings_.name.empty() ? settings_.path : settings_.name; }

VideoEncoder::~VideoEncoder() {
    // Besides stopping ffmpeg, this joins the writers: destroying a std::thread that is still
    // joinable terminates the program.
    if (running()) abort();
}

bool VideoEncoder::start(const VideoSettings& settings, std::string& error) {
    return prepare(settings, error) && launch(error);
}

bool VideoEncoder::prepare(const VideoSettings& settings, std::string& error) {
    settings_ = settings;
    unfinished_path_ = unfinished_video_path(settings.path);
    const std::size_t frame_pixels = static_cast<std::size_t>(video::mode_width) * video::mode_height;
    if (!settings.spool_directory.empty()) {
        std::string name = settings.spool_directory + "/frames-XXXXXX";
        spool_fd_ = mkostemp(name.data(), O_CLOEXEC);
        if (spool_fd_ < 0) {
            error = settings.spool_directory + ": " + std::strerror(errno);
            return false;
        }
        unlink(name.c_str());  // the open descriptor keeps it until we close it
        spooled_.resize(frame_pixels);
    }
    const bool ring_pictures = settings.pictures && spool_fd_ < 0;
    slots_.assign(queue_slots, Slot{std::vector<uint16_t>(ring_pictures ? frame_pixels : 0), {}});
    queued_ = written_[picture_stream] = written_[sound_stream] = 0;
    closing_ = failed_ = false;
    exited_ = false;
    failure_.clear();
    return true;
}

bool VideoEncoder::launch(std::string& error, int threads) {
    if (threads > 0) settings_.threads = threads;
    const VideoSettings& settings = settings_;
    int video_read = -1, audio_read = -1;
    if ((settings.pictures && !make_pipe(video_read, video_fd_)) ||
        (settings.sound && !make_pipe(audio_read, audio_fd_))) {
        error = std::string("pipes to ffmpeg: ") + std::strerror(errno);
        close_pipes();
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (settings.pictures) {
        posix_spawn_file_actions_adddup2(&actions, video_read, STDIN_FILENO);
        if (settings.sound) posix_spawn_file_actions_adddup2(&actions, audio_read, audio_descriptor);
    } else {
        posix_spawn_file_actions_adddup2(&actions, audio_read, STDIN_FILENO);
    }
    // A process group of its own: the terminal's Ctrl+C reaches only us, and
    // we decide what becomes of the unfinished file.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    const std::vector<std::string> args = ffmpeg_arguments(settings);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (int fd : {video_read, audio_read})
        if (fd >= 0) close(fd);
    launched_at_ = std::chrono::steady_clock::now();
    if (spawned != 0) {
        pid_ = -1;
        error = spawned == ENOENT ? "ffmpeg: not found on PATH (install ffmpeg to write videos)"
                                  : std::string("ffmpeg: ") + std::strerror(spawned);
        close_pipes();
        return false;
    }

    if (settings.pictures && settings.look == Look::vga) {
        vga_ = std::make_unique<video::VgaLook>(settings.width, settings.height);
        picture_.resize(static_cast<std::size_t>(settings.width) * settings.height * 3);
    } else if (settings.pictures && settings.format == VideoFormat::h264_aac) {
        scaler_ = std::make_unique<YuvScaler>(settings.width, settings.height, settings.picture);
        picture_.resize(scaler_->frame_bytes());
    }
    for (Stream stream : {picture_stream, sound_stream})
        if (takes(stream)) writers_[stream] = std::thread(&VideoEncoder::write_stream, this, stream);
    return true;
}

void VideoEncoder::reaped(int status, const rusage& usage) {
    exit_status_ = status;
    exited_ = true;
    ended_at_ = std::chrono::steady_clock::now();
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    cpu_seconds_ = seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool VideoEncoder::exited() {
    if (exited_) return true;
    if (pid_ <= 0) return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, WNOHANG, &usage) != pid_) return false;
    reaped(status, usage);
    return true;
}

uint64_t VideoEncoder::slowest_written() const {
    if (!settings_.sound) return written_[picture_stream];
    if (!settings_.pictures) return written_[sound_stream];
    return std::min(written_[picture_stream], written_[sound_stream]);
}

bool VideoEncoder::add_frame(const uint16_t* pixels, const int16_t* samples, std::size_t sample_frames,
                             std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Spooled pictures never wait; the sound and ring pictures wait for a free slot.
    const bool waits = settings_.sound || spool_fd_ < 0;
    changed_.wait(lock, [&] {
        if (failed_ || !waits) return true;
        const uint64_t behind = settings_.pictures && spool_fd_ < 0 ? slowest_written()
                                : settings_.sound                   ? written_[sound_stream]
                                                                    : queued_;
        return queued_ - behind < queue_slots;
    });
    if (failed_) {
        error = failure_;
        return false;
    }
    Slot& slot = slots_[queued_ % queue_slots];
    if (settings_.pictures && spool_fd_ >= 0) {
        const std::size_t bytes = spooled_.size() * sizeof(uint16_t);
        const off_t at = static_cast<off_t>(queued_ * bytes);
        if (pwrite(spool_fd_, pixels, bytes, at) != static_cast<ssize_t>(bytes)) {
            error = settings_.spool_directory + ": frames not kept (" + std::strerror(errno) + ")";
            return false;
        }
    } else if (settings_.pictures) {
        std::copy(pixels, pixels + slot.pixels.size(), slot.pixels.begin());
    }
    if (settings_.sound) slot.samples.assign(samples, samples + sample_frames * 2);
    ++queued_;
    changed_.notify_all();
    return true;
}

void VideoEncoder::close_input() {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    changed_.notify_all();
}

uint64_t VideoEncoder::frames_written() {
    std::lock_guard<std::mutex> lock(mutex_);
    return slowest_written();
}

uint64_t VideoEncoder::frames_queued() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queued_;
}

void VideoEncoder::write_stream(Stream stream) {
    int& fd = stream == picture_stream ? video_fd_ : audio_fd_;
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return written_[stream] < queued_ || closing_ || failed_; });
        if (failed_ || written_[stream] == queued_) {
            // Stopped, or closing with everything written: ffmpeg sees the
            // stream end now, not when the last encoder of a capture is done.
            if (fd >= 0) close(fd);
            fd = -1;
            return;
        }
        const uint64_t frame = written_[stream];
        const Slot& slot = slots_[frame % queue_slots];
        lock.unlock();
        const bool written = write_slot(stream, slot, frame);
        lock.lock();
        if (!written) failed_ = true;
        else ++written_[stream];
        changed_.notify_all();
    }
}

bool VideoEncoder::write_slot(Stream stream, const Slot& slot, uint64_t frame) {
    if (stream == sound_stream)
        return write_all(audio_fd_, slot.samples.data(), slot.samples.size() * sizeof(int16_t));
    if (spool_fd_ < 0) return write_picture(slot.pixels.data());
    const std::size_t bytes = spooled_.size() * sizeof(uint16_t);
    if (pread(spool_fd_, spooled_.data(), bytes, static_cast<off_t>(frame * bytes)) != static_cast<ssize_t>(bytes)) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failure_.empty()) failure_ = settings_.spool_directory + ": kept frames unreadable";
        return false;
    }
    return write_picture(spooled_.data());
}

bool VideoEncoder::write_picture(const uint16_t* pixels) {
    if (vga_) {
        vga_->draw(pixels, picture_.data());
        return write_all(video_fd_, picture_.data(), picture_.size());
    }
    if (scaler_) {
        scaler_->convert(pixels, picture_.data());
        return write_all(video_fd_, picture_.data(), picture_.size());
    }
    // rgb565le: the surface's own bytes on a little-endian machine.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "frames go to ffmpeg in memory order");
    return write_all(video_fd_, pixels, static_cast<std::size_t>(video::mode_width) * video::mode_height * 2);
}

bool VideoEncoder::write_all(int fd, const void* bytes, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        const ssize_t written = write(fd, p, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const std::string what = fd == video_fd_ ? "picture" : "sound";
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_.empty()) return false;  // the first failure says it
            failure_ = name() + ": ffmpeg stopped taking the " + what +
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
    for (int* fd : {&video_fd_, &audio_fd_, &spool_fd_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

// The frame buffers go once the writers are done: a stretched capture keeps
// its finished encoders (their counts) to the end.
void VideoEncoder::release_buffers() {
    scaler_.reset();
    vga_.reset();
    picture_ = {};
    spooled_ = {};
    slots_ = {};
}

int VideoEncoder::wait_for_exit() {
    if (!exited_) {
        int status = 0;
        rusage usage{};
        while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        reaped(status, usage);
    }
    pid_ = -1;
    return exit_status_;
}

bool VideoEncoder::finish(std::string& error) {
    if (!running()) {
        close_pipes();  // prepared, never launched: only the spool to let go
        return true;
    }
    stop_writers();
    close_pipes();
    release_buffers();
    const int status = wait_for_exit();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !failed_) {
        if (std::rename(unfinished_path_.c_str(), settings_.path.c_str()) == 0) return true;
        error = settings_.path + ": " + std::strerror(errno);
        std::remove(unfinished_path_.c_str());
        return false;
    }
    std::remove(unfinished_path_.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        error = failure_;
    else
        error = name() + ": ffmpeg failed (" +
                (WIFEXITED(status) ? "exit code " + number(WEXITSTATUS(status))
                                   : "signal " + number(WTERMSIG(status))) +
                ")";
    return false;
}

void VideoEncoder::abort() {
    if (!running()) {
        close_pipes();
        return;
    }
    // Killing ffmpeg first turns a write the writer is blocked in into a
    // failure; one already reaped is not signalled (its number may be reused).
    if (!exited_) kill(pid_, SIGKILL);
    stop_writers();
    close_pipes();
    wait_for_exit();
    std::remove(unfinished_path_.c_str());
}

void VideoEncoder::kill_from_signal() {
    const pid_t pid = pid_;
    if (pid <= 0) return;
    if (!exited_) kill(pid, SIGKILL);
    unlink(unfinished_path_.c_str());
}
