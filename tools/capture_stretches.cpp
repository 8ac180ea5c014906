// Stretches of an H.264 video encoded side by side, joined without encoding again.
#include "tools/capture_stretches.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

// Frame threads per stretch: two per core in all, so the stretches still
// running when others are done take up some of the cores those leave.
// (Four per core measured slower on the shared machine, 309 s against 273 s
// for the whole show, with about 11 GB more memory at the peak against 9.)
constexpr int threads_per_core = 2, fewest_threads = 2, most_threads = 8;
constexpr auto poll_interval = std::chrono::milliseconds(100);

std::string piece_name(int stretch) {
    char name[32];
    std::snprintf(name, sizeof name, "stretch_%03d.mp4", stretch);
    return name;
}

std::string status_text(int status) {
    return WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                             : "signal " + std::to_string(WTERMSIG(status));
}

}  // namespace

int automatic_stretch_count(uint64_t frames, int frames_per_second, unsigned cores) {
    const double seconds = static_cast<double>(frames) / frames_per_second;
    const auto by_length = static_cast<uint64_t>(seconds / min_stretch_seconds);
    const auto count = static_cast<int>(std::min<uint64_t>(std::max(cores, 1u), by_length));
    return count < 2 ? 1 : count;
}

std::vector<uint64_t> stretch_starts(uint64_t frames, int stretches) {
    std::vector<uint64_t> starts;
    for (int i = 0; i < stretches; ++i) starts.push_back(frames * static_cast<uint64_t>(i) / stretches);
    return starts;
}

StretchedVideo::~StretchedVideo() {
    if (started_) abort();
}

bool StretchedVideo::start(const VideoSettings& settings, uint64_t expected_frames, int stretches,
                           std::string& error) {
    settings_ = settings;
    starts_ = stretch_starts(expected_frames, stretches);
    const std::size_t slash = settings.path.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    folder_ = settings.path.substr(0, name) + "." + settings.path.substr(name) + ".stretches-" +
              std::to_string(getpid());
    if (mkdir(folder_.c_str(), 0755) != 0) {
        error = folder_ + ": " + std::strerror(errno);
        return false;
    }
    started_ = true;
    list_path_ = folder_ + "/stretches.txt";
    joined_unfinished_ = unfinished_video_path(settings.path);
    pieces_ = {list_path_, joined_unfinished_};
    const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
    const int threads = std::clamp(static_cast<int>((threads_per_core * cores + stretches - 1) / stretches),
                                   fewest_threads, most_threads);
    for (int i = 0; i < stretches; ++i) {
        stretches_.push_back(std::make_unique<VideoEncoder>());
        const std::string path = folder_ + "/" + piece_name(i);
        pieces_.push_back(path);
        pieces_.push_back(unfinished_video_path(path));
    }
    VideoSettings picture = settings;
    picture.sound = false;
    picture.faststart = false;
    picture.threads = threads;
    picture.spool_directory = folder_;
    settings_ = picture;

    VideoSettings sound = settings;
    sound.pictures = false;
    sound.faststart = false;
    sound.path = folder_ + "/sound.m4a";
    sound.name = settings.path + " (sound)";
    pieces_.push_back(sound.path);
    pieces_.push_back(unfinished_video_path(sound.path));
    sound_ = std::make_unique<VideoEncoder>();
    if (!sound_->start(sound, error)) {
        abort();
        return false;
    }
    return true;
}

bool StretchedVideo::add_frame(const uint16_t* pixels, const int16_t* samples, std::size_t sample_frames,
                               std::string& error) {
    const int next = current_ + 1;
    if (next < static_cast<int>(starts_.size()) && given_ == starts_[next]) {
        if (current_ >= 0) stretches_[current_]->close_input();
        VideoSettings piece = settings_;
        piece.path = folder_ + "/" + piece_name(next);
        piece.name = settings_.path + " (stretch " + std::to_string(next + 1) + ")";
        if (!stretches_[next]->start(piece, error)) return false;
        current_ = next;
    }
    if (!stretches_[current_]->add_frame(pixels, nullptr, 0, error)) return false;
    if (!sound_->add_frame(nullptr, samples, sample_frames, error)) return false;
    ++given_;
    return true;
}

uint64_t StretchedVideo::frames_encoded() {
    uint64_t frames = 0;
    for (int i = 0; i <= current_; ++i) frames += stretches_[i]->frames_written();
    return frames;
}

bool StretchedVideo::finish(std::string& error, const std::function<void()>& waiting) {
    if (!started_) return true;
    sound_->close_input();
    for (int i = 0; i <= current_; ++i) stretches_[i]->close_input();
    for (;;) {
        bool drained = true;
        for (int i = 0; i <= current_; ++i)
            drained &= stretches_[i]->frames_written() == stretches_[i]->frames_queued();
        if (drained) break;
        if (waiting) waiting();
        std::this_thread::sleep_for(poll_interval);
    }
    for (int i = 0; i <= current_; ++i)
        if (!stretches_[i]->finish(error)) {
            abort();
            return false;
        }
    if (!sound_->finish(error) || !join(error)) {
        abort();
        return false;
    }
    if (std::rename(joined_unfinished_.c_str(), settings_.path.c_str()) != 0) {
        error = settings_.path + ": " + std::strerror(errno);
        abort();
        return false;
    }
    remove_pieces();
    started_ = false;
    return true;
}

// The stretches in order through the concat demuxer, the sound beside them,
// both copied as they are.
bool StretchedVideo::join(std::string& error) {
    {
        std::ofstream list(list_path_);
        // Each stretch's length as its frames make it: the files' own say it
        // in the container's milliseconds, which would shift every later
        // stretch by up to half of one.
        char duration[64];
        for (int i = 0; i <= current_; ++i) {
            std::snprintf(duration, sizeof duration, "%.9f",
                          static_cast<double>(stretches_[i]->frames_queued()) / settings_.frames_per_second);
            list << "file '" << piece_name(i) << "'\nduration " << duration << "\n";
        }
        if (!list) {
            error = list_path_ + ": write failed";
            return false;
        }
    }
    const std::vector<std::string> args = {
        "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "concat", "-safe", "0", "-i",
        list_path_, "-i", folder_ + "/sound.m4a", "-map", "0:v", "-map", "1:a", "-c", "copy", "-movflags",
        "+faststart", "-f", "mp4", joined_unfinished_};
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        error = std::string("ffmpeg: ") + std::strerror(spawned);
        return false;
    }
    join_pid_ = pid;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    join_pid_ = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = settings_.path + ": ffmpeg failed to join the stretches (" + status_text(status) + ")";
    return false;
}

void StretchedVideo::remove_pieces() {
    for (const std::string& piece : pieces_) std::remove(piece.c_str());
    rmdir(folder_.c_str());
}

void StretchedVideo::abort() {
    if (!started_) return;
    const pid_t joining = join_pid_;
    if (joining > 0) kill(joining, SIGKILL);
    for (auto& stretch : stretches_) stretch->abort();
    if (sound_) sound_->abort();
    remove_pieces();
    started_ = false;
}

void StretchedVideo::kill_from_signal() {
    if (!started_) return;
    const pid_t joining = join_pid_;
    if (joining > 0) kill(joining, SIGKILL);
    for (auto& stretch : stretches_) stretch->kill_from_signal();
    if (sound_) sound_->kill_from_signal();
    for (const std::string& piece : pieces_) unlink(piece.c_str());
    rmdir(folder_.c_str());
}
