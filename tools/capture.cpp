// zandrik-capture: the show on the offline clock, as fast as the machine
// goes, written to files: frame pictures, the music as WAV, per-frame hashes.
// The show is the demo's own entry function; only the sinks differ.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/sound/offline_audio.h"
#include "platform/video/ptc.h"
#include "shell/globals.h"
#include "shell/sequence.h"
#include "tools/capture_files.h"
#include "tools/capture_options.h"

namespace {

// Everything the sinks write to; lives until the process ends, because a
// fatal error in the show exits from inside it and the files are still
// closed properly at exit.
struct Capture {
    CaptureOptions options;
    WavWriter wav;
    std::FILE* hashes = nullptr;
    uint32_t frame = 0;
    bool finished = false;
};

Capture& capture() {
    static Capture* instance = new Capture;
    return *instance;
}

[[noreturn]] void fail(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "zandrik-capture: %s\n", message.c_str());
    std::exit(1);
}

bool finish_files(std::string& error) {
    Capture& c = capture();
    if (c.finished) return true;
    c.finished = true;
    bool ok = c.wav.finish(error);
    if (c.hashes != nullptr) {
        const bool hashes_ok = std::ferror(c.hashes) == 0;
        if (std::fclose(c.hashes) != 0 || !hashes_ok) {
            if (ok) error = c.options.hashes_file + ": write failed";
            ok = false;
        }
        c.hashes = nullptr;
    }
    return ok;
}

void finish_files_at_exit() {
    std::string error;
    if (!finish_files(error)) std::fprintf(stderr, "zandrik-capture: %s\n", error.c_str());
}

std::string frame_path(uint32_t frame) {
    const CaptureOptions& o = capture().options;
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06u.%s", frame, o.raw ? "raw" : "png");
    return (std::filesystem::path(o.frames_directory) / name).string();
}

// Called by every update of the show, after wait_frame: the globals hold the
// values this frame was drawn for.
void on_frame(const uint16_t* pixels) {
    Capture& c = capture();
    const uint32_t frame = c.frame++;
    if (c.hashes != nullptr)
        std::fprintf(c.hashes, "%u %u %u %016llx\n", frame, frame_ticks.load(),
                     music_position.load(), static_cast<unsigned long long>(frame_hash(pixels)));
    if (c.options.frames_directory.empty() || frame % c.options.every != 0) return;
    std::string error;
    const std::string path = frame_path(frame);
    const bool written = c.options.raw ? write_raw_frame(path, pixels, error)
                                       : write_png_frame(path, pixels, error);
    if (!written) fail(error);
}

void on_audio(const int16_t* samples, std::size_t frames) {
    std::string error;
    if (!capture().wav.append(samples, frames, error)) fail(error);
}

void open_outputs(int sample_rate) {
    Capture& c = capture();
    const CaptureOptions& o = c.options;
    std::string error;
    if (!o.frames_directory.empty()) {
        std::error_code code;
        std::filesystem::create_directories(o.frames_directory, code);
        if (code) fail(o.frames_directory + ": " + code.message());
        if (!std::filesystem::is_directory(o.frames_directory))
            fail(o.frames_directory + ": not a directory");
    }
    if (!o.hashes_file.empty()) {
        c.hashes = std::fopen(o.hashes_file.c_str(), "w");
        if (c.hashes == nullptr) fail(o.hashes_file + ": " + std::strerror(errno));
    }
    if (!o.audio_file.empty() && !c.wav.open(o.audio_file, sample_rate, 2, error)) fail(error);
}

}  // namespace

int main(int argc, char** argv) {
    Capture& c = capture();
    std::string error;
    if (!parse_capture_options(argc, argv, c.options, error)) {
        std::fprintf(stderr, "zandrik-capture: %s\n%s", error.c_str(), capture_usage());
        return 1;
    }
    if (c.options.help) {
        std::fputs(capture_usage(), stdout);
        return 0;
    }

    sound::OfflineSettings settings = sound::offline_settings();
    settings.frames_per_second = c.options.frames_per_second;
    if (!c.options.audio_file.empty()) settings.audio_sink = on_audio;
    open_outputs(settings.sample_rate);
    std::atexit(finish_files_at_exit);
    sound::set_offline_settings(settings);
    video::set_frame_sink(on_frame);

    // No argument for the show: the set-up menu stays off.
    char* show_argv[] = {argv[0], nullptr};
    const int result = demo_main(1, show_argv);
    if (!finish_files(error)) fail(error);
    return result;
}
