// zandrik-capture: the show on the offline clock, as fast as the machine
// goes, written to files: a video through ffmpeg, frame pictures, the music
// as WAV, a contact sheet, per-frame hashes. The show is the demo's own entry
// function; only the sinks differ. The whole show is always computed from its
// start, so a stretch chosen with --from/--to holds exactly the frames and the
// sound of the same stretch in a whole capture.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/console.h"
#include "platform/sound/offline_audio.h"
#include "platform/video/ptc.h"
#include "shell/data_files.h"
#include "shell/globals.h"
#include "show/sequence.h"
#include "tools/capture_files.h"
#include "tools/capture_options.h"
#include "tools/capture_process.h"
#include "tools/capture_progress.h"
#include "tools/capture_sheet.h"
#include "tools/capture_song.h"
#include "tools/capture_stretches.h"
#include "tools/capture_video.h"

namespace {

// Which part of the show the frames are in, against the stretch to write.
enum class Stretch { before, inside, after };

// Everything the sinks write to; lives until the process ends, because a
// fatal error in the show exits from inside it and the files are still
// closed properly at exit.
struct Capture {
    CaptureOptions options;
    SongTiming song;
    bool song_known = false;
    uint64_t expected_frames = 0;  // to the end of the stretch; 0: not known

    WavWriter wav;
    std::FILE* hashes = nullptr;
    VideoEncoder video;         // one encoder for the whole video
    VideoSettings video_settings;
    StretchedVideo stretched;   // or stretches encoded side by side
    std::vector<SheetFrame> sheet;
    ProgressLine progress{isatty(STDERR_FILENO) == 1};

    std::vector<int16_t> frame_audio;  // the samples heard while the coming frame is shown
    uint64_t frame = 0;                // frames shown so far
    Stretch stretch = Stretch::before;
    uint64_t first_written = 0, written = 0;
    uint64_t sheet_taken = 0;
    bool completed = false;  // the files are finished: at exit nothing is left to do
};

Capture& capture() {
    static Capture* instance = new Capture;
    return *instance;
}

double show_seconds(uint64_t frame) { return static_cast<double>(frame) / capture().options.frames_per_second; }

// Ends everything written so far after a failure: the unfinished video is
// removed, the other files are closed as they are.
void close_after_failure() {
    Capture& c = capture();
    if (c.completed) return;
    c.completed = true;
    c.progress.clear();
    if (c.video.running() || c.stretched.running()) {
        c.video.abort();
        c.stretched.abort();
        std::fprintf(stderr, "zandrik-capture: %s: unfinished, removed\n", c.options.video_file.c_str());
    }
    std::string ignored;
    c.wav.finish(ignored);
    if (c.hashes != nullptr) std::fclose(c.hashes);
    c.hashes = nullptr;
}

[[noreturn]] void fail(const std::string& message) {
    std::fflush(stdout);
    capture().progress.clear();
    std::fprintf(stderr, "zandrik-capture: %s\n", message.c_str());
    close_after_failure();
    std::exit(1);
}

void finish_at_exit() { close_after_failure(); }

// Finishes every file once the stretch is written, and says what was done.
void complete_capture() {
    Capture& c = capture();
    std::string error;
    c.progress.clear();
    if (c.stretch == Stretch::before) fail("the show ended before the stretch to write began");
    if (!c.options.sheet_file.empty() &&
        !video::write_png(c.options.sheet_file, compose_sheet(c.sheet, c.options.square_pixels), false, error))
        fail(error);
    const bool single_video = c.video.running();
    if (!c.video.finish(error)) fail(error);
    if (single_video && !c.options.stretch_times_file.empty()) {
        const auto since_start = [&c](std::chrono::steady_clock::time_point t) {
            return std::chrono::duration<double>(t - c.video.launched_at()).count();
        };
        const StretchTime whole{0, c.written, encoder_threads(c.video_settings), 0,
                                since_start(c.video.ended_at()), c.video.cpu_seconds(), 0};
        if (!write_stretch_times(c.options.stretch_times_file, {whole}, error)) fail(error);
    }
    const auto show_encoding = [&c] {
        const uint64_t encoded = c.first_written + c.stretched.frames_encoded();
        c.progress.update(encoded, c.expected_frames, music_position.load(), show_seconds(encoded), c.frame);
    };
    if (!c.stretched.finish(error, show_encoding)) fail(error);
    const double elapsed = c.progress.elapsed_seconds();
    const double cpu = cpu_seconds();
    c.progress.clear();
    if (!c.wav.finish(error)) fail(error);
    if (c.hashes != nullptr) {
        const bool hashes_ok = std::ferror(c.hashes) == 0;
        const bool closed = std::fclose(c.hashes) == 0;
        c.hashes = nullptr;
        if (!hashes_ok || !closed) fail(c.options.hashes_file + ": write failed");
    }
    c.completed = true;
    const double show = show_seconds(c.frame);
    std::fprintf(stderr,
                 "zandrik-capture: %llu frames written (%s to %s of the show); %s of show in %.1f s, %.1fx real "
                 "time; show and capture %.1f s of CPU, %.1fx\n",
                 static_cast<unsigned long long>(c.written), format_clock(show_seconds(c.first_written)).c_str(),
                 format_clock(show_seconds(c.first_written + c.written)).c_str(), format_clock(show).c_str(),
                 elapsed, elapsed > 0 ? show / elapsed : 0, cpu, cpu > 0 ? show / cpu : 0);
}

std::string frame_path(uint64_t frame) {
    const CaptureOptions& o = capture().options;
    char name[40];
    std::snprintf(name, sizeof name, "frame_%06llu.%s", static_cast<unsigned long long>(frame), o.raw ? "raw" : "png");
    return (std::filesystem::path(o.frames_directory) / name).string();
}

void write_frame(uint64_t frame, uint32_t ticks, uint32_t position, const uint16_t* pixels) {
    Capture& c = capture();
    const CaptureOptions& o = c.options;
    std::string error;
    if (c.hashes != nullptr)
        std::fprintf(c.hashes, "%llu %u %u %016llx\n", static_cast<unsigned long long>(frame), ticks, position,
                     static_cast<unsigned long long>(frame_hash(pixels)));
    if (!o.frames_directory.empty() && frame % o.every == 0) {
        const std::string path = frame_path(frame);
        const bool saved = o.raw ? write_raw_frame(path, pixels, error) : write_png_frame(path, pixels, error);
        if (!saved) fail(error);
    }
    const std::size_t sample_frames = c.frame_audio.size() / 2;
    if (c.video.running() && !c.video.add_frame(pixels, c.frame_audio.data(), sample_frames, error)) fail(error);
    if (c.stretched.running() && !c.stretched.add_frame(pixels, c.frame_audio.data(), sample_frames, error))
        fail(error);
    if (!c.wav.append(c.frame_audio.data(), sample_frames, error)) fail(error);
    if (!o.sheet_file.empty()) {
        const double due = show_seconds(c.first_written) + c.sheet_taken * o.sheet_every_seconds;
        if (show_seconds(frame) + 1e-9 >= due) {
            if (c.sheet.size() >= max_sheet_frames)
                fail(o.sheet_file + ": more than " + std::to_string(max_sheet_frames) +
                     " frames; take a larger --every");
            c.sheet.push_back({frame, show_seconds(frame), position,
                               std::vector<uint16_t>(pixels, pixels + capture_width * capture_height)});
            ++c.sheet_taken;
        }
    }
    ++c.written;
}

// A bound by song position, or by show time (a frame shown from that time on).
bool reached(const StretchBound& bound, uint32_t position, double seconds) {
    if (bound.position >= 0) return position >= static_cast<uint32_t>(bound.position);
    return seconds + 1e-9 >= bound.seconds;
}

// Called by every update of the show, after wait_frame: the globals hold the
// values this frame was drawn for, and frame_audio the sound heard while it
// is shown.
void on_frame(const uint16_t* pixels) {
    Capture& c = capture();
    const CaptureOptions& o = c.options;
    const uint64_t frame = c.frame++;
    const uint32_t position = music_position.load();
    const double seconds = show_seconds(frame);
    if (c.stretch == Stretch::before && (!o.from.set() || reached(o.from, position, seconds))) {
        c.stretch = Stretch::inside;
        c.first_written = frame;
    }
    if (c.stretch == Stretch::inside && o.to.set() && reached(o.to, position, seconds)) c.stretch = Stretch::after;
    if (c.stretch == Stretch::inside) write_frame(frame, frame_ticks.load(), position, pixels);
    c.frame_audio.clear();
    if (c.stretched.running()) {
        // Frames before the stretch to write count as done once the show is past them.
        const uint64_t encoded =
            c.stretch == Stretch::before ? c.frame : c.first_written + c.stretched.frames_encoded();
        c.progress.update(encoded, c.expected_frames, position, show_seconds(encoded), c.frame);
    } else {
        c.progress.update(c.frame, c.expected_frames, position, show_seconds(c.frame));
    }
    if (c.stretch == Stretch::after) {
        // Nothing after the stretch is written: the show need not go on.
        complete_capture();
        std::fflush(stdout);
        std::exit(0);
    }
}

void on_audio(const int16_t* samples, std::size_t frames) {
    std::vector<int16_t>& audio = capture().frame_audio;
    audio.insert(audio.end(), samples, samples + frames * 2);
}

// An output that cannot be created is reported before the show starts; a
// file made only to find out is removed again.
void check_can_create(const std::string& path) {
    const bool existed = std::filesystem::exists(path);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) fail(path + ": " + std::strerror(errno));
    close(fd);
    if (!existed) std::remove(path.c_str());
}

// The song's length and positions, for --from/--to and the progress estimate.
void read_song() {
    Capture& c = capture();
    const CaptureOptions& o = c.options;
    c.song_known = read_song_timing(data_file_path("ZANDRIK.XM"), c.song);
    if (!c.song_known) return;  // the show reports the module itself
    if (o.from.position >= c.song.positions)
        fail("--from " + std::to_string(o.from.position) + ": the song has positions 0 to " +
             std::to_string(c.song.positions - 1));
    if (o.to.position > c.song.positions)
        fail("--to " + std::to_string(o.to.position) + ": the song ends at position " +
             std::to_string(c.song.positions));
    if (o.from.seconds >= c.song.length)
        fail("--from " + format_clock(o.from.seconds) + ": the show is " + format_clock(c.song.length) + " long");
    double end = c.song.length;
    if (o.to.position >= 0) end = position_seconds(c.song, o.to.position);
    if (o.to.seconds >= 0) end = std::min(end, o.to.seconds);
    c.expected_frames = static_cast<uint64_t>(std::floor(end * o.frames_per_second)) + 1;
}

// The first frame written, as the song's timing foretells it.
uint64_t first_frame_expected() {
    const Capture& c = capture();
    const CaptureOptions& o = c.options;
    double seconds = 0;
    if (o.from.position >= 0) seconds = position_seconds(c.song, o.from.position);
    if (o.from.seconds >= 0) seconds = o.from.seconds;
    return std::min<uint64_t>(static_cast<uint64_t>(std::ceil(seconds * o.frames_per_second - 1e-9)),
                              c.expected_frames);
}

// Where the video's stretches begin, encoded `encoders` at once: as asked,
// or for an H.264 video without frame pictures (which hold the show back
// anyway) by its length and the cores; one stretch for a single encoder.
std::vector<uint64_t> video_stretches(int& encoders) {
    const Capture& c = capture();
    const CaptureOptions& o = c.options;
    encoders = 1;
    if (o.video_format != VideoFormat::h264_aac || !c.song_known || c.expected_frames == 0) return {0};
    const uint64_t frames = std::max<uint64_t>(c.expected_frames - first_frame_expected(), 1);
    if (o.encoders == 1 && o.stretches == 0) return {0};
    if (o.encoders == 0 && o.stretches == 0 && !o.frames_directory.empty()) return {0};
    encoders = o.encoders > 0 ? o.encoders : static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
    if (o.stretches > 0) return stretch_starts(frames, static_cast<int>(std::min<uint64_t>(o.stretches, frames)));
    const auto min_frames = static_cast<uint64_t>(std::ceil(min_stretch_seconds * o.frames_per_second));
    return tapered_stretch_starts(frames, encoders, min_frames);
}

void open_outputs(int sample_rate) {
    Capture& c = capture();
    const CaptureOptions& o = c.options;
    std::string error;
    if (!o.frames_directory.empty()) {
        std::error_code code;
        std::filesystem::create_directories(o.frames_directory, code);
        if (code) fail(o.frames_directory + ": " + code.message());
        if (!std::filesystem::is_directory(o.frames_directory)) fail(o.frames_directory + ": not a directory");
    }
    if (!o.hashes_file.empty()) {
        c.hashes = std::fopen(o.hashes_file.c_str(), "w");
        if (c.hashes == nullptr) fail(o.hashes_file + ": " + std::strerror(errno));
    }
    if (!o.audio_file.empty() && !c.wav.open(o.audio_file, sample_rate, 2, error)) fail(error);
    if (!o.sheet_file.empty()) check_can_create(o.sheet_file);
    if (!o.video_file.empty()) {
        check_can_create(o.video_file);
        VideoSettings settings;
        settings.path = o.video_file;
        settings.format = o.video_format;
        settings.frames_per_second = o.frames_per_second;
        settings.width = o.video_width;
        settings.height = o.video_height;
        settings.picture = video_picture(o.video_width, o.video_height, o.square_pixels);
        settings.sample_rate = sample_rate;
        settings.h264_preset = o.h264_preset;
        settings.h264_quality = o.h264_quality;
        settings.native_master =
            o.video_width == native_width && o.video_height == native_height && !o.square_pixels;
        settings.look = o.look;
        if (o.look == Look::blocks) settings.picture = video::whole_block_viewport(o.video_width, o.video_height);
        int encoders = 1;
        const std::vector<uint64_t> starts = video_stretches(encoders);
        if (!o.stretch_times_file.empty()) check_can_create(o.stretch_times_file);
        c.video_settings = settings;
        if (starts.size() > 1) {
            c.stretched.set_times_file(o.stretch_times_file);
            if (!c.stretched.start(settings, starts, encoders, error)) fail(error);
        } else if (!c.video.start(settings, error)) {
            fail(error);
        }
    }
}

// The show's console text: banners, the prompt and the engine's lines are
// dropped; a line of fatal_error ("Error(PCX): ...") says why the show
// stopped, on standard error.
void keep_show_errors(std::string_view text) {
    if (!text.starts_with("Error(")) return;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    capture().progress.clear();
    std::fprintf(stderr, "zandrik-capture: the show stopped: %.*s\n", static_cast<int>(text.size()), text.data());
}

// Ctrl+C, a hang-up or a kill: ffmpeg (in a process group of its own, so the
// terminal's Ctrl+C does not reach it) is stopped and the unfinished video
// removed, then the interruption ends us as it would have.
void stop_video() {
    capture().video.kill_from_signal();
    capture().stretched.kill_from_signal();
}

}  // namespace

int main(int argc, char** argv) {
    Capture& c = capture();
    std::string error;
    switch (parse_capture_options(argc, argv, c.options, error)) {
    case command_line::Outcome::help:
        std::fputs(capture_usage().c_str(), stdout);
        return 0;
    case command_line::Outcome::version:
        std::printf("zandrik-capture (zandrik) %s\n", command_line::project_version());
        return 0;
    case command_line::Outcome::bad_usage:
        return command_line::report_bad_usage("zandrik-capture", error);
    case command_line::Outcome::run:
        break;
    }
    // A stopped ffmpeg shows as a failed write, not as a silent death.
    stop_on_interruptions(stop_video, "\nzandrik-capture: interrupted; the unfinished video is removed\n");
    // Our standard output carries only what was asked for: the show's own
    // lines (banners, prompt) are dropped, its error line is reported.
    console::set_output(keep_show_errors);
    if (c.options.quiet) c.progress = ProgressLine{false};

    sound::OfflineSettings settings = sound::offline_settings();
    settings.frames_per_second = c.options.frames_per_second;
    settings.audio_sink = on_audio;
    std::atexit(finish_at_exit);
    read_song();
    open_outputs(settings.sample_rate);
    sound::set_offline_settings(settings);
    video::set_frame_sink(on_frame);
    c.progress.start();

    // No argument for the show: the set-up menu stays off.
    char* show_argv[] = {argv[0], nullptr};
    const int result = demo_main(1, show_argv);
    complete_capture();
    return result;
}
