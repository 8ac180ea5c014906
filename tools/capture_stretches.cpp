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
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

// Encodes one video as several stretches at once, each by its own VideoEncoder into a piece file,
// with the whole sound in a file of its own, and has ffmpeg join them by copying. Calls go start,
// add_frame for each frame in show order, then finish. No thread watches the encoders: schedule,
// run after each frame and in finish's polling loop, collects those that ended and launches
// waiting ones. started_ says that the folder of pieces exists, and abort, the destructor and
// kill_from_signal act only while it is set.
extern char** environ;

namespace {

constexpr auto poll_interval = std::chrono::milliseconds(100);
constexpr int early_threads = 1, late_threads = 2, last_threads = 4;

// The bare name serves twice: after the folder in the encoder's path, and alone in the join list,
// where ffmpeg resolves it against the list's own folder.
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

// Rounding down spreads the remainder: 10 frames in 3 stretches start at 0, 3 and 6. The starts
// rise strictly only while there are no more stretches than frames, and add_frame needs that, as
// it opens at most one stretch per frame.
std::vector<uint64_t> stretch_starts(uint64_t frames, int stretches) {
    std::vector<uint64_t> starts;
    for (int i = 0; i < stretches; ++i) starts.push_back(frames * static_cast<uint64_t>(i) / stretches);
    return starts;
}

// Each stretch takes 1/(2 * encoders) of the frames left, rounded up, but at least min_frames.
// With 1000 frames, 2 encoders and a minimum of 100 the starts are 0, 250, 438, 579, 685, 785 and
// 885. The last stretch takes the remaining 115, because 115 is less than 100 + 100.
std::vector<uint64_t> tapered_stretch_starts(uint64_t frames, int encoders, uint64_t min_frames) {
    std::vector<uint64_t> starts = {0};
    const uint64_t parts = 2 * static_cast<uint64_t>(std::max(encoders, 1));
    // A minimum of 0 would never end the loop once no frames are left, since 0 < 0 is false.
    min_frames = std::max<uint64_t>(min_frames, 1);
    uint64_t cut = 0;
    for (;;) {
        const uint64_t left = frames - cut;
        const uint64_t length = std::max(min_frames, (left + parts - 1) / parts);
        if (left < length + min_frames) break;  // the rest is the last stretch
        cut += length;
        starts.push_back(cut);
    }
    return starts;
}

// `index` counts launches, not places in the video. While at least `encoders` launches are still
// to come, each encoder gets one thread; after that cores fall idle, so the later ones get more.
// With 20 stretches and 6 encoders, launches 0 to 13 get 1 thread, 14 to 17 get 2, and 18 and 19
// get 4.
int stretch_threads(int index, int stretches, int encoders) {
    const int after = stretches - 1 - index;
    return after >= encoders ? early_threads : after >= encoders / 3 ? late_threads : last_threads;
}

namespace {

// Luma of an RGB565 pixel on the 0 to 63 scale of its green.
int luma(uint16_t pixel) {
    const int red = (pixel >> 11) & 31, green = (pixel >> 5) & 63, blue = pixel & 31;
    // Red and blue have 5 bits and are doubled to match green's 6. The factors 77, 150 and 29 add
    // up to 256, which the shift divides out; white gives 62.
    return (red * 2 * 77 + green * 150 + blue * 2 * 29) >> 8;
}

constexpr double detail_weight = 2.37, change_weight = 14.6;

}  // namespace

// An estimate of encoding cost: 1 for a flat frame that did not change, plus the mean brightness
// step between neighbours in a row and the share of pixels whose luma changed, each times its
// factor. Without a previous frame every pixel counts as changed, so a flat first frame weighs
// 15.6.
double frame_weight(const uint16_t* pixels, const uint16_t* previous) {
    long detail = 0, changed = 0;
    for (int y = 0; y < video::mode_height; ++y) {
        const int row = y * video::mode_width;
        int before = luma(pixels[row]);
        for (int x = 0; x < video::mode_width; ++x) {
            const int here = luma(pixels[row + x]);
            detail += std::abs(here - before);
            before = here;
            changed += previous == nullptr || luma(previous[row + x]) != here;
        }
    }
    constexpr double count = video::mode_width * video::mode_height;
    return 1 + detail_weight * (detail / count) + change_weight * (changed / count);
}

StretchedVideo::~StretchedVideo() {
    if (started_) abort();
}

bool StretchedVideo::start(const VideoSettings& settings, const std::vector<uint64_t>& starts, int encoders,
                           std::string& error) {
    settings_ = settings;
    starts_ = starts;
    encoders_ = std::max(encoders, 1);
    current_ = -1;
    launched_ = done_ = 0;
    given_ = 0;
    input_closed_ = false;
    // The folder is hidden and sits beside the output: out/show.mp4 gets
    // out/.show.mp4.stretches-<pid>. The process id keeps two running captures apart.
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
    // Every file that may come to exist is listed here in advance. rmdir removes only an empty
    // folder, and kill_from_signal can then walk the list without building strings.
    pieces_ = {list_path_, joined_unfinished_};
    const int stretches = static_cast<int>(starts_.size());
    finished_.assign(starts_.size(), false);
    launched_flags_.assign(starts_.size(), false);
    weights_.assign(starts_.size(), 0);
    threads_.assign(starts_.size(), 0);
    started_at_ = std::chrono::steady_clock::now();
    for (int i = 0; i < stretches; ++i) {
        stretches_.push_back(std::make_unique<VideoEncoder>());
        const std::string path = folder_ + "/" + piece_name(i);
        pieces_.push_back(path);
        pieces_.push_back(unfinished_video_path(path));
    }
    VideoSettings picture = settings;
    picture.sound = false;
    picture.faststart = false;
    picture.spool_directory = folder_;
    // From here settings_ is the template for the pieces, but its path is still the final video's,
    // which finish renames to.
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
    // given_ is the number of the frame now arriving, so with starts 0 and 250 the frame numbered
    // 250 closes the first stretch and opens the second. The first start must be 0, or no stretch
    // would be open for the first frame.
    if (next < static_cast<int>(starts_.size()) && given_ == starts_[next]) {
        if (current_ >= 0) stretches_[current_]->close_input();
        VideoSettings piece = settings_;
        piece.path = folder_ + "/" + piece_name(next);
        piece.name = settings_.path + " (stretch " + std::to_string(next + 1) + ")";
        if (!stretches_[next]->prepare(piece, error)) return false;
        current_ = next;
    }
    if (!stretches_[current_]->add_frame(pixels, nullptr, 0, error)) return false;
    weights_[current_] += frame_weight(pixels, previous_.empty() ? nullptr : previous_.data());
    previous_.assign(pixels, pixels + static_cast<std::size_t>(video::mode_width) * video::mode_height);
    if (!sound_->add_frame(nullptr, samples, sample_frames, error)) return false;
    ++given_;
    return schedule(error);
}

bool StretchedVideo::schedule(std::string& error) {
    for (int i = 0; i <= current_; ++i) {
        if (!launched_flags_[i] || finished_[i] || !stretches_[i]->exited()) continue;
        if (!stretches_[i]->finish(error)) return false;
        finished_[i] = true;
        ++done_;
    }
    // launched_ - done_ is the number of encoders running. The sound encoder is not counted in
    // this limit.
    while (launched_ - done_ < encoders_) {
        // The costliest of the stretches with all their frames; the one
        // taking frames only when none is waiting (so the first ones go in
        // the show's order).
        int next = -1;
        const int complete = input_closed_ ? current_ + 1 : current_;
        for (int i = 0; i < complete; ++i)
            if (!launched_flags_[i] && (next < 0 || weights_[i] > weights_[next])) next = i;
        // A stretch may be launched while its frames still arrive; add_frame goes on feeding it.
        if (next < 0 && current_ >= 0 && !launched_flags_[current_]) next = current_;
        if (next < 0) break;
        threads_[next] = stretch_threads(launched_, static_cast<int>(starts_.size()), encoders_);
        if (!stretches_[next]->launch(error, threads_[next])) return false;
        launched_flags_[next] = true;
        ++launched_;
    }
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
    if (current_ >= 0) stretches_[current_]->close_input();
    // This must be set before schedule runs, so that the last stretch also counts as having all
    // its frames.
    input_closed_ = true;
    for (;;) {
        if (!schedule(error)) {
            abort();
            return false;
        }
        if (all_done()) break;
        if (waiting) waiting();
        std::this_thread::sleep_for(poll_interval);
    }
    if (!times_path_.empty() && !write_times(error)) {
        abort();
        return false;
    }
    if (!sound_->finish(error) || !join(error)) {
        abort();
        return false;
    }
    // The final name appears only now, with the joined file complete; a failure before this point
    // leaves whatever was there untouched.
    if (std::rename(joined_unfinished_.c_str(), settings_.path.c_str()) != 0) {
        error = settings_.path + ": " + std::strerror(errno);
        abort();
        return false;
    }
    remove_pieces();
    started_ = false;
    return true;
}

bool write_stretch_times(const std::string& path, const std::vector<StretchTime>& stretches, std::string& error) {
    std::ofstream out(path);
    out << "# stretch first_frame frames threads started_s ended_s cpu_s weight\n";
    char line[200];
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const StretchTime& t = stretches[i];
        std::snprintf(line, sizeof line, "%zu %llu %llu %d %.2f %.2f %.2f %.0f\n", i,
                      static_cast<unsigned long long>(t.first_frame), static_cast<unsigned long long>(t.frames),
                      t.threads, t.started, t.ended, t.cpu, t.weight);
        out << line;
    }
    out.close();
    // Checked after close, which flushes the buffer, so a file that could not be opened and a disk
    // that filled up both show here.
    if (out) return true;
    error = path + ": write failed";
    return false;
}

bool StretchedVideo::write_times(std::string& error) {
    const auto since_start = [this](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double>(t - started_at_).count();
    };
    std::vector<StretchTime> times;
    for (int i = 0; i <= current_; ++i) {
        VideoEncoder& e = *stretches_[i];
        times.push_back({starts_[i], e.frames_queued(), threads_[i], since_start(e.launched_at()),
                         since_start(e.ended_at()), e.cpu_seconds(), weights_[i]});
    }
    return write_stretch_times(times_path_, times, error);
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
            // 250 frames at 70 per second are written as 3.571428571.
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
    // In a process group of its own ffmpeg does not get the terminal's Ctrl+C, so abort and
    // kill_from_signal have to end it through join_pid_.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number itself and need not set errno.
    if (spawned != 0) {
        error = std::string("ffmpeg: ") + std::strerror(spawned);
        return false;
    }
    join_pid_ = pid;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Once waited for, the process id may be given to another process, so it must not stay where a
    // later kill would use it.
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
    // The encoders are stopped before their files are removed, so that none goes on writing into
    // the folder.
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
    // unlink, kill and rmdir are calls POSIX allows in a signal handler; std::remove, used by
    // remove_pieces, is not on that list.
    for (const std::string& piece : pieces_) unlink(piece.c_str());
    rmdir(folder_.c_str());
}
