// zandrik-avcheck: the live show measured as a viewer meets it. It renders
// the offline show first (frame hashes and small thumbnails, song positions,
// synchronisation arrivals) and the module's sound with its cue onsets; then
// starts its own X server (Xvfb, a free display through -displayfd) and
// sound server with a null sink (PulseAudio, or with --server pipewire
// PipeWire with its session manager and PulseAudio server: see
// avcheck_servers.h), runs the real zandrik on a pseudo-terminal and answers
// its prompt, grabs the window with XShm and records the sink's monitor,
// both on CLOCK_MONOTONIC, and prints
// how picture and sound met (see avcheck_analysis.h). --load N runs N busy
// loops beside the show. With AVCHECK_DUMP=PREFIX set it keeps the recording
// and the module's sound (PREFIX.rec, PREFIX.ref: raw 16-bit mono at 44100
// Hz), the sound server's log and the demo's output in its directory.
// --seeks N types N seek keys into the window instead of watching the plain
// run (the on-screen text off, so that every picture is an offline frame)
// and reports each seek (see avcheck_seeks.h).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/module_data.h"
#include "platform/sound/offline_audio.h"
#include "platform/sound/player.h"
#include "platform/sound/sound_library.h"
#include "platform/video/ptc.h"
#include "shell/data_files.h"
#include "shell/globals.h"
#include "shell/sync.h"
#include "show/controller.h"
#include "show/sequence.h"
#include "tools/avcheck_analysis.h"
#include "tools/avcheck_capture.h"
#include "tools/avcheck_seeks.h"
#include "tools/avcheck_servers.h"
#include "tools/capture_files.h"

namespace {

namespace fs = std::filesystem;
using avcheck::monotonic_seconds;

constexpr const char* window_title = "Quillane's hypedemo";
constexpr const char* sink_name = "avcheck";

struct Options {
    double seconds = 0;  // 0: the whole show
    int load = 0;
    std::string present = "vsync";
    std::string scaling = "sharp";
    int screen_width = 1024, screen_height = 768;
    double grab_hz = 250;
    std::string server = "pulseaudio";
    int seeks = 0;  // 0: the plain run watched
    uint64_t seed = 1;
    std::string wine_program;  // a Windows build's zandrik.exe, run under Wine; empty: the native demo
};

const char* usage =
    "usage: zandrik-avcheck [--seconds S] [--load N] [--present vsync|70] [--scaling sharp|blocks|vga]\n"
    "                       [--screen WxH] [--grab-hz N] [--server pulseaudio|pipewire] [--wine ZANDRIK.EXE]\n"
    "                       [--seeks N [--seed S]]\n"
    "Runs the live show under a private X server and sound server and measures it.\n"
    "--wine: the Windows build's demo under Wine (a fresh Wine prefix of its own; its data files beside it).\n"
    "--seeks: N seek keys typed into the window, 1.5 to 3 s apart, the keys from seed S.\n";

bool parse(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        const std::string value = has_value ? argv[i + 1] : "";
        if (arg == "--help") {
            std::fputs(usage, stdout);
            std::exit(0);
        }
        if (!has_value) {
            error = arg + ": needs a value";
            return false;
        }
        ++i;
        char* end = nullptr;
        if (arg == "--seconds") {
            o.seconds = std::strtod(value.c_str(), &end);
            if (*end != 0 || o.seconds < 0 || o.seconds > 3600) error = "--seconds: 0 to 3600";
        } else if (arg == "--load") {
            o.load = static_cast<int>(std::strtol(value.c_str(), &end, 10));
            if (*end != 0 || o.load < 0 || o.load > 256) error = "--load: 0 to 256";
        } else if (arg == "--present") {
            o.present = value;
            if (value != "vsync" && value != "70") error = "--present: vsync or 70";
        } else if (arg == "--scaling") {
            o.scaling = value;
            if (value != "sharp" && value != "blocks" && value != "vga") error = "--scaling: sharp, blocks or vga";
        } else if (arg == "--screen") {
            if (std::sscanf(value.c_str(), "%dx%d", &o.screen_width, &o.screen_height) != 2 || o.screen_width < 320 ||
                o.screen_height < 200 || o.screen_width > 8192 || o.screen_height > 8192)
                error = "--screen: WxH, 320x200 to 8192x8192";
        } else if (arg == "--server") {
            o.server = value;
            if (value != "pulseaudio" && value != "pipewire") error = "--server: pulseaudio or pipewire";
        } else if (arg == "--seeks") {
            o.seeks = static_cast<int>(std::strtol(value.c_str(), &end, 10));
            if (*end != 0 || o.seeks < 1 || o.seeks > 1000) error = "--seeks: 1 to 1000";
        } else if (arg == "--seed") {
            o.seed = std::strtoull(value.c_str(), &end, 10);
            if (*end != 0 || value.empty() || value[0] == '-') error = "--seed: a whole number from 0";
        } else if (arg == "--wine") {
            o.wine_program = fs::absolute(value).string();
            if (access(o.wine_program.c_str(), R_OK) != 0) error = "--wine: " + value + " not found";
        } else if (arg == "--grab-hz") {
            o.grab_hz = std::strtod(value.c_str(), &end);
            if (*end != 0 || o.grab_hz < 10 || o.grab_hz > 1000) error = "--grab-hz: 10 to 1000";
        } else {
            error = "unknown option " + arg;
        }
        if (!error.empty()) return false;
    }
    return true;
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "zandrik-avcheck: %s\n", message.c_str());
    std::exit(1);
}

// --- The offline show ------------------------------------------------------

avcheck::Reference* reference_being_built = nullptr;
// One entry per frame, parallel to the lists in Reference. build_reference finds the arrivals from
// its changes after the show has ended.
std::vector<uint8_t> sync_flag_at_frame;

// Called for each frame while demo_main runs. Every list grows by one entry per call, so an index
// means the same frame in all of them. reference_being_built must be set before the sink is
// installed.
void on_reference_frame(const uint16_t* pixels) {
    avcheck::Reference& r = *reference_being_built;
    r.hashes.push_back(frame_hash(pixels));
    r.positions.push_back(music_position);
    r.thumbs.push_back(avcheck::thumb_of(pixels));
    sync_flag_at_frame.push_back(sync_waiting() ? 1 : 0);
}

// The module's sound (mono) and the sample where each synchronised row starts.
void render_module(avcheck::Reference& r, uint64_t samples) {
    sound::Module* module = sound::load_module(data_file_path("ZANDRIK.XM").c_str());
    if (module == nullptr) fail("ZANDRIK.XM: cannot load");
    auto player = sound::ModulePlayer::start(*module, avcheck::sample_rate, 1, true);
    if (!player) fail("ZANDRIK.XM: libopenmpt refuses it");
    r.sound.resize(samples);
    constexpr std::size_t piece = 32;
    std::vector<uint64_t> onsets;
    // An onset is noted at the start of the piece that reported it, so the piece length limits its
    // precision. A remainder shorter than a piece is not rendered and keeps the zeros from resize.
    for (uint64_t at = 0; at + piece <= samples; at += piece) {
        sound::PeriodEvents events;
        player->render(&r.sound[at], piece, events);
        if (events.sync_count > 0) onsets.push_back(at);
    }
    sound::free_module(module);
    // Each arrival takes the last onset heard by its frame's tick.
    for (uint64_t frame : r.sync_frames) {
        const uint64_t end = frame * avcheck::samples_per_tick;
        // Used when no onset lies before the frame's end: the start of the tick that ends there,
        // or 0 for the first tick.
        uint64_t onset = end > avcheck::samples_per_tick ? end - avcheck::samples_per_tick : 0;
        // The onsets ascend, so the last assignment is the latest one before `end`. If a tick were
        // 630 samples, frame 3 would end at 1890, and of the onsets 640, 1600 and 1920 it would
        // take 1600.
        for (uint64_t o : onsets)
            if (o < end) onset = o;
        // Exactly one onset is added per arrival, which keeps sync_onsets parallel to sync_frames.
        r.sync_onsets.push_back(onset);
    }
}

// Runs `work` with standard output on /dev/null: the show's banners are not ours to print.
template <typename Work>
void quietly(Work work) {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    work();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(quiet);
    close(saved);
}

void build_reference(avcheck::Reference& r, const char* argv0) {
    sound::OfflineSettings settings = sound::offline_settings();
    settings.frames_per_second = 70;
    settings.sample_rate = avcheck::sample_rate;
    settings.audio_sink = nullptr;
    sound::set_offline_settings(settings);
    reference_being_built = &r;
    video::set_frame_sink(on_reference_frame);
    char* show_argv[] = {const_cast<char*>(argv0), nullptr};
    int result = 1;
    quietly([&] { result = demo_main(1, show_argv); });
    video::set_frame_sink({});
    if (result != 0) fail("the offline show did not finish");
    for (std::size_t i = 0; i < r.hashes.size(); ++i) {
        r.frame_of_hash.emplace(r.hashes[i], static_cast<uint32_t>(i));
        const bool arrived = sync_flag_at_frame[i] != 0 && (i == 0 || sync_flag_at_frame[i - 1] == 0);
        const bool consumed = i + 1 < r.hashes.size() && sync_flag_at_frame[i + 1] == 0;
        if (arrived && consumed) r.sync_frames.push_back(i + 1);
    }
    render_module(r, (r.hashes.size() + 140) * avcheck::samples_per_tick);
}

// Where the viewer's seeks land: the seekable show run to its end finds
// every part's first frame and the show's length.
avcheck::ShowLayout show_layout(const avcheck::Reference& reference) {
    viewer::ShowController show;
    quietly([&] {
        viewer::open_show(show, data_file_path("ZANDRIK.XM").c_str(), avcheck::sample_rate);
        while (viewer::step_forward(show)) {
        }
    });
    avcheck::ShowLayout layout;
    layout.frames = show.show_frames;
    for (int64_t start : show.part_start)
        if (start >= 0) layout.part_starts.push_back(start);
    viewer::close_show(show);
    if (layout.frames != static_cast<int64_t>(reference.hashes.size()) || layout.part_starts.empty() ||
        layout.part_starts.front() != 0)
        fail("the seekable show's length or parts do not agree with the plain show's");
    return layout;
}

// --- The live show's surroundings -------------------------------------------

std::string start_x_server(const Options& o, pid_t& pid) {
    int ready[2];
    if (pipe(ready) != 0) fail("pipe failed");
    pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        const std::string screen = std::to_string(o.screen_width) + "x" + std::to_string(o.screen_height) + "x24";
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        // The pipe's write end has no close-on-exec flag, so it stays open across exec under the
        // number passed here.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy closed, an Xvfb that dies early gives end of file on the pipe, and
    // the loop below ends without waiting for its timeout.
    close(ready[1]);
    pollfd watch{ready[0], POLLIN, 0};
    std::string number;
    // Reads byte by byte up to the newline: "99" and a newline become ":99". The ten seconds apply
    // to each wait, not to the whole number.
    while (poll(&watch, 1, 10000) > 0) {
        char c;
        if (read(ready[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(ready[0]);
    if (number.empty()) fail("Xvfb did not start (is it installed? scripts/install-deps)");
    return ":" + number;
}

using avcheck::SoundServer;

SoundServer start_sound_server(const Options& o, const std::string& dir) {
    avcheck::ServerSettings settings;
    settings.kind = o.server == "pipewire" ? avcheck::ServerKind::pipewire : avcheck::ServerKind::pulseaudio;
    settings.dir = dir;
    settings.sink = sink_name;
    settings.logs = true;
    SoundServer server = avcheck::start_sound_server(settings);
    if (!server.error.empty()) fail(server.error);
    // A server that has just started holds its first stream back for most
    // of a second; a desktop's server has long been running.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return server;
}

double server_cpu_seconds(const SoundServer& server) {
    double seconds = 0;
    for (pid_t pid : server.counted) seconds += avcheck::process_cpu_seconds(pid);
    return seconds;
}

// Asks politely, polls for about three seconds, then kills. Either way the child is reaped before
// the return. A pid of zero or less is ignored, because kill would take it for a whole group of
// processes.
void stop_process(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int waited = 0; waited < 3000; waited += 10) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The window grabbed and the null sink's monitor recorded, each on a thread
// of its own, from before the demo starts until a moment past its end.
struct Capture {
    std::atomic<bool> stop_recording{false}, stop_grabbing{false};
    avcheck::Recording recording;
    avcheck::GrabResult grabs;
    std::atomic<uint64_t> pictures{0}, latest_hash{0};
    std::thread recorder, grabber;

    void start(const Options& o, const std::string& display, const SoundServer& server) {
        recorder = std::thread([this, address = server.address] {
            recording = avcheck::record_monitor(address, std::string(sink_name) + ".monitor", stop_recording);
        });
        grabber = std::thread([this, &o, display] {
            grabs = avcheck::grab_window(display, window_title, o.grab_hz, stop_grabbing,
                                         o.scaling == "blocks" ? video::Scaling::whole_blocks
                                         : o.scaling == "vga"  ? video::Scaling::vga
                                                               : video::Scaling::sharp_4_3,
                                         pictures, &latest_hash);
        });
    }
    void stop() {
        // The recording runs on a moment past the end, for the last tick's sound.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop_grabbing = true;
        stop_recording = true;
        grabber.join();
        recorder.join();
    }
};

void start_loads(int count, std::vector<pid_t>& loads) {
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            volatile unsigned long spin = 0;
            for (;;) spin = spin + 1;
        }
        loads.push_back(pid);
    }
}

// The demo on a pseudo-terminal, as from a shell, on the run's X server and
// sound server.
// Under Wine the demo talks through a socket pair instead of a terminal: on a
// terminal Wine's console redraws every character with escape sequences.
// Wine starts with a prefix of its own in `dir`, made at this first start,
// no debug output and no offer to install Mono or Gecko.
void use_wine(const std::string& dir) {
    setenv("WINEPREFIX", (dir + "/wine").c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    unsetenv("SDL_AUDIODRIVER");  // SDL's first choice on Windows: WASAPI, Wine's over PulseAudio
}

pid_t start_demo(const std::string& demo, const Options& o, const std::string& display, const std::string& dir,
                 const SoundServer& server, int& terminal) {
    const bool wine = !o.wine_program.empty();
    int ends[2] = {-1, -1};
    if (wine && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fail("cannot make a socket pair");
    const pid_t pid = wine ? fork() : forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("PULSE_SERVER", server.address.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        setenv("ZANDRIK_PRESENT", o.present.c_str(), 1);
        setenv("ZANDRIK_SCALING", o.scaling.c_str(), 1);
        if (o.seeks > 0) setenv("ZANDRIK_OSD", "0", 1);
        if (wine) {
            use_wine(dir);
            setsid();
            dup2(ends[1], STDIN_FILENO);
            dup2(ends[1], STDOUT_FILENO);
            execlp("wine", "wine", o.wine_program.c_str(), static_cast<char*>(nullptr));
        } else {
            execl(demo.c_str(), demo.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    if (pid < 0) fail("cannot start the demo");
    if (wine) {
        close(ends[1]);
        terminal = ends[0];
    }
    return pid;
}

// Ends the Wine session the demo ran in (its wineserver and desktop).
void end_wine(const std::string& dir) {
    const pid_t pid = fork();
    if (pid == 0) {
        use_wine(dir);
        execlp("wineserver", "wineserver", "-k", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid > 0) waitpid(pid, nullptr, 0);
}

// CPU time of the demo's threads, the X server and the sound server, from a
// second after the show's first pictures until the show closes its window
// (then the renderer's threads are gone).
struct CpuWatch {
    double from_time = 0, to_time = 0;
    std::vector<std::pair<std::string, double>> threads_from, threads_to;
    double x_from = 0, x_to = 0, server_from = 0, server_to = 0;

    void sample(double now, double started, uint64_t pictures, pid_t demo, pid_t x, const SoundServer& server) {
        if (pictures > 30 && from_time == 0 && now > started + 1) {
            from_time = now;
            threads_from = avcheck::thread_cpu_seconds(demo);
            x_from = avcheck::process_cpu_seconds(x);
            server_from = server_cpu_seconds(server);
        }
        if (from_time != 0 && now > to_time + 1) {
            const auto threads = avcheck::thread_cpu_seconds(demo);
            if (!threads.empty() && threads.size() >= threads_from.size()) {
                threads_to = threads;
                to_time = now;
                x_to = avcheck::process_cpu_seconds(x);
                server_to = server_cpu_seconds(server);
            }
        }
    }

    void fill(avcheck::RunFacts& facts) const {
        if (to_time <= from_time) return;
        facts.cpu_seconds_span = to_time - from_time;
        // Threads are matched by name; a name shared by several threads sums them.
        std::map<std::string, double> from, to;
        for (const auto& [name, seconds] : threads_from) from[name] += seconds;
        for (const auto& [name, seconds] : threads_to) to[name] += seconds;
        for (const auto& [name, seconds] : to) facts.demo_threads.emplace_back(name, seconds - from[name]);
        facts.x_server_cpu = x_to - x_from;
        facts.sound_server_cpu = server_to - server_from;
    }
};

// What the demo did while it ran: its output, when the show started, when
// and how it ended.
struct DemoRun {
    pid_t pid = -1;
    int terminal = -1;
    std::string said;
    double started = 0, exited = 0;
    int status = 0;
};

// Types the seek keys once the show plays: 3 s after its first pictures,
// then one key every 1.5 to 3 s, each chosen from the frame on screen (the
// latest picture, matched near where the show should stand by then), and
// Escape a moment after the last seek's second.
struct SeekDriver {
    const Options& options;
    const avcheck::Reference& reference;
    const avcheck::ShowLayout& layout;
    std::string display;
    avcheck::SeekPlan plan;
    avcheck::Keyboard keyboard;
    std::vector<avcheck::KeyEvent> keys;
    double next = 0;  // when the next key is due; 0: the show is not playing yet
    int64_t frame = 0;
    double frame_time = 0;
    uint64_t hash = 0;
    double escaped = 0;

    SeekDriver(const Options& o, const avcheck::Reference& r, const avcheck::ShowLayout& l, std::string d)
        : options(o), reference(r), layout(l), display(std::move(d)), plan(avcheck::seek_plan(o.seed)) {}
    ~SeekDriver() { avcheck::close_keyboard(keyboard); }

    void follow_screen(double now, uint64_t latest) {
        if (latest == hash) return;
        hash = latest;
        const double expected = static_cast<double>(frame) + (now - frame_time) * 70;
        int64_t f = avcheck::frame_near(reference, latest, expected, 140);
        if (f < 0) f = avcheck::frame_near(reference, latest, expected, static_cast<double>(reference.hashes.size()));
        if (f >= 0) {
            frame = f;
            frame_time = now;
        }
    }

    void update(double now, double started, uint64_t pictures, uint64_t latest) {
        follow_screen(now, latest);
        if (next == 0) {
            if (pictures < 30 || now < started + 3) return;
            keyboard = avcheck::open_keyboard(display, window_title, 5);
            if (!keyboard.error.empty()) fail(keyboard.error);
            next = now;
        }
        if (now < next || escaped > 0) return;
        if (static_cast<int>(keys.size()) == options.seeks) {
            if (avcheck::type_key(keyboard, "Escape", false) < 0) fail("no keycode for Escape");
            escaped = now;
            return;
        }
        const avcheck::Seek seek = avcheck::next_seek(plan, layout, frame);
        const double at = avcheck::type_key(keyboard, avcheck::seek_key(seek), avcheck::seek_shifted(seek));
        if (at < 0) fail(std::string("no keycode for ") + avcheck::seek_key(seek));
        keys.push_back({at, seek});
        frame = avcheck::seek_target(layout, seek, frame);
        frame_time = now;
        next = now + (static_cast<int>(keys.size()) == options.seeks ? 1.5 : avcheck::next_wait(plan));
    }
};

// Answers the demo's prompt with a key (as a person would, a moment after
// it shows), follows the CPU figures, and waits for the demo's end, or ends
// it after the stretch asked for. Polls briefly: the moment the demo's
// process ends is one of the figures.
void follow_demo(DemoRun& demo, const Options& o, pid_t x_pid, const SoundServer& server,
                 const std::atomic<uint64_t>& pictures, CpuWatch& cpu, SeekDriver* seeks,
                 const std::atomic<uint64_t>& latest_hash) {
    bool answered = false;
    const double give_up = monotonic_seconds() + 60;
    for (;;) {
        pollfd watch{demo.terminal, POLLIN, 0};
        if (poll(&watch, 1, 2) > 0) {
            char buffer[512];
            const ssize_t got = read(demo.terminal, buffer, sizeof buffer);
            if (got > 0) demo.said.append(buffer, static_cast<std::size_t>(got));
        }
        const double now = monotonic_seconds();
        if (!answered && demo.said.find("Press the anykey") != std::string::npos) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (write(demo.terminal, " ", 1) != 1) fail("cannot answer the prompt");
            answered = true;
            demo.started = monotonic_seconds();
        }
        if (!answered && now > give_up) {
            stop_process(demo.pid);
            fail("the demo never asked for a key:\n" + demo.said);
        }
        cpu.sample(now, demo.started, pictures, demo.pid, x_pid, server);
        if (answered && seeks != nullptr) seeks->update(now, demo.started, pictures, latest_hash);
        if (waitpid(demo.pid, &demo.status, WNOHANG) == demo.pid) break;
        if (seeks != nullptr && seeks->escaped > 0 && now > seeks->escaped + 10) {
            kill(demo.pid, SIGTERM);
            waitpid(demo.pid, &demo.status, 0);
            break;
        }
        if (answered && o.seconds > 0 && now > demo.started + o.seconds) {
            kill(demo.pid, SIGTERM);
            waitpid(demo.pid, &demo.status, 0);
            break;
        }
    }
    demo.exited = monotonic_seconds();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parse(argc, argv, options, error)) {
        std::fprintf(stderr, "zandrik-avcheck: %s\n%s", error.c_str(), usage);
        return 1;
    }
    const std::string demo_path = data_file_path("zandrik");
    if (options.wine_program.empty() && access(demo_path.c_str(), X_OK) != 0)
        fail(demo_path + ": not found beside zandrik-avcheck");

    std::fprintf(stderr, "zandrik-avcheck: rendering the offline show...\n");
    avcheck::Reference reference;
    build_reference(reference, argv[0]);
    avcheck::ShowLayout layout;
    if (options.seeks > 0) layout = show_layout(reference);

    char dir_template[] = "/tmp/zandrik-avcheck.XXXXXX";
    if (mkdtemp(dir_template) == nullptr) fail(std::string("temporary directory: ") + std::strerror(errno));
    const std::string dir = dir_template;
    pid_t x_pid = -1;
    const std::string display = start_x_server(options, x_pid);
    SoundServer server = start_sound_server(options, dir);

    Capture capture;
    capture.start(options, display, server);
    std::vector<pid_t> loads;
    start_loads(options.load, loads);

    DemoRun demo;
    demo.pid = start_demo(demo_path, options, display, dir, server, demo.terminal);
    CpuWatch cpu;
    std::unique_ptr<SeekDriver> seeks;
    if (options.seeks > 0) seeks = std::make_unique<SeekDriver>(options, reference, layout, display);
    follow_demo(demo, options, x_pid, server, capture.pictures, cpu, seeks.get(), capture.latest_hash);
    if (seeks) avcheck::close_keyboard(seeks->keyboard);

    capture.stop();
    for (pid_t pid : loads) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(demo.terminal);
    if (!options.wine_program.empty()) end_wine(dir);
    avcheck::stop_sound_server(server, SIGTERM);
    stop_process(x_pid);

    if (!capture.grabs.error.empty()) fail(capture.grabs.error);
    if (!capture.recording.error.empty()) fail(capture.recording.error);

    avcheck::RunFacts facts;
    facts.demo_exit = demo.exited;
    facts.whole_show = options.seconds == 0;
    facts.server_underruns = avcheck::count_underruns(server);
    cpu.fill(facts);

    std::printf("zandrik-avcheck: %s, server %s, present %s, scaling %s, screen %dx%d, load %d%s\n",
                options.seeks > 0 ? "seeks" : facts.whole_show ? "whole show" : "stretch", options.server.c_str(),
                options.present.c_str(), options.scaling.c_str(), options.screen_width, options.screen_height,
                options.load, options.wine_program.empty() ? "" : ", the Windows build under Wine");
    const int exit_code = WIFEXITED(demo.status) ? WEXITSTATUS(demo.status) : -1;
    bool measured = false;
    if (seeks) {
        std::printf("seeks %d from seed %llu; demo exit code %d after Escape\n", options.seeks,
                    static_cast<unsigned long long>(options.seed), exit_code);
        measured = static_cast<int>(seeks->keys.size()) == options.seeks && !capture.grabs.changes.empty();
        if (const char* dump = std::getenv("AVCHECK_DUMP")) avcheck::dump_sounds(dump, capture.recording, reference);
        if (measured)
            avcheck::report_seeks(reference, layout, capture.recording, capture.grabs, seeks->keys);
        else
            std::printf("the show ended after %zu of the seeks\n", seeks->keys.size());
    } else {
        if (facts.whole_show) std::printf("demo exit code %d\n", exit_code);
        measured = avcheck::report(reference, capture.recording, capture.grabs, facts).measured;
    }
    std::error_code ignored;
    if (std::getenv("AVCHECK_DUMP") == nullptr)
        fs::remove_all(dir, ignored);
    else
        std::ofstream(dir + "/demo.txt") << demo.said;
    return measured ? 0 : 1;
}
