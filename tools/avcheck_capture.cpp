// Grabbing the show's window, recording the sound server's monitor, reading
// CPU times: the measuring half of zandrik-avcheck.
#include "tools/avcheck_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/video/window_layout.h"
#include "tools/avcheck_vga.h"
#include "tools/capture_files.h"

namespace avcheck {
namespace {

// Windows come and go while the tree is walked (the demo's own start-up): a
// request about one that has gone fails, and the walk goes on.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Searches depth first, the parent before its children, and returns the first window whose title
// equals the wanted one exactly. The result is 0 when nothing matches or the window vanished
// during the walk, so callers can simply ask again.
Window find_window(Display* display, Window parent, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(display, parent, &name) && name != nullptr) {
        const bool match = title == name;
        XFree(name);
        if (match) return parent;
    }
    Window root_return, parent_return, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count)) return 0;
    Window found = 0;
    // The loop ends on the first hit rather than returning from inside it, so the child list from
    // XQueryTree is still freed below.
    for (unsigned int i = 0; i < count && found == 0; ++i) found = find_window(display, children[i], title);
    if (children != nullptr) XFree(children);
    return found;
}

// Sleeps to an absolute time on the clock of monotonic_seconds. When a signal cuts the sleep
// short, calling again with the same target adds no delay.
void sleep_until(double seconds) {
    timespec at;
    at.tv_sec = static_cast<time_t>(seconds);
    at.tv_nsec = static_cast<long>((seconds - static_cast<double>(at.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
}

// utime + stime of a /proc stat line, in seconds.
double stat_cpu_seconds(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return 0;
    // The command name stands in parentheses and may itself hold spaces or a ')', as in "12 (a) b)
    // S 1", so only the last ')' surely ends it.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    // Skipping ") " makes the state letter the first field read. It is field 3 of the line, which
    // is why the count below starts at 3 and finds utime at 14 and stime at 15.
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    // The kernel counts in clock ticks: at 100 ticks a second, 250 ticks give 2.5 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

// Grab stamps, block stamps and key presses all come from this one clock, which makes them
// comparable with each other.
double monotonic_seconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Takes one pixel from the middle of each 5 by 5 block without averaging: thumb column 0 reads
// pixel column 2, column 1 reads 7.
Thumb thumb_of(const uint16_t* pixels) {
    Thumb thumb(thumb_width * thumb_height);
    for (int y = 0; y < thumb_height; ++y)
        for (int x = 0; x < thumb_width; ++x) thumb[y * thumb_width + x] = pixels[(y * 5 + 2) * mode_width + x * 5 + 2];
    return thumb;
}

// Waits for the window, then samples its picture at the given rate until stop is set, keeping an
// entry only when the picture changes. If stop comes before the window is found, the result is
// empty and carries no error.
GrabResult grab_window(const std::string& display_name, const std::string& title, double rate,
                       const std::atomic<bool>& stop, video::Scaling scaling, std::atomic<uint64_t>& pictures,
                       std::atomic<uint64_t>* latest_hash) {
    GrabResult result;
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) {
        result.error = "cannot open X display " + display_name;
        return result;
    }
    if (!XShmQueryExtension(display)) {
        result.error = "the X server has no MIT-SHM";
        XCloseDisplay(display);
        return result;
    }
    // Xlib keeps one error handler for the whole process. Its default one would end the program
    // when a window vanishes during the search.
    XSetErrorHandler(ignore_x_error);
    const Window root = DefaultRootWindow(display);
    Window window = 0;
    while (!stop && window == 0) {
        window = find_window(display, root, title);
        if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (window == 0) {
        XCloseDisplay(display);
        return result;
    }
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    int window_x = 0, window_y = 0;
    Window child;
    // The grabs read from the root window, so the window's corner is needed in root coordinates.
    // Position and size are taken once, here: the window must stay where it is while grabbing goes
    // on.
    XTranslateCoordinates(display, window, root, 0, 0, &window_x, &window_y, &child);
    result.window_width = attributes.width;
    result.window_height = attributes.height;
    const video::Placement placement = video::place_picture(attributes.width, attributes.height, scaling);
    const video::Viewport& picture = placement.picture;
    result.picture_x = picture.x;
    result.picture_y = picture.y;
    result.picture_width = picture.width;
    result.picture_height = picture.height;

    XShmSegmentInfo shm{};
    XImage* image = XShmCreateImage(display, DefaultVisual(display, DefaultScreen(display)),
                                    DefaultDepth(display, DefaultScreen(display)), ZPixmap, nullptr, &shm,
                                    picture.width, picture.height);
    // The segment can only be sized after the image is created, since the row length, with any
    // padding, is chosen there.
    shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    XShmAttach(display, &shm);
    shmctl(shm.shmid, IPC_RMID, nullptr);  // gone once both sides detach

    // The source pixel each column and row of the mode is read from: the centre of its block.
    std::vector<int> columns(mode_width), rows(mode_height);
    // With a picture three times as wide as the mode, column 0 reads source pixel 3 / 2 = 1 and
    // column 1 reads 9 / 2 = 4, the middles of pixels 0 to 2 and 3 to 5.
    for (int x = 0; x < mode_width; ++x) columns[x] = (2 * x + 1) * picture.width / (2 * mode_width);
    for (int y = 0; y < mode_height; ++y) rows[y] = (2 * y + 1) * picture.height / (2 * mode_height);

    const VgaBlockReader vga(picture.width, picture.height);
    std::vector<uint16_t> frame(mode_width * mode_height);
    uint64_t last_hash = 0;
    bool have_last = false;
    double previous = 0;
    const double period = 1.0 / rate;
    double next = monotonic_seconds();
    while (!stop) {
        sleep_until(next);
        next += period;
        const double now = monotonic_seconds();
        // At 100 grabs a second, a grab due at 0.010 s but reached at 0.035 s would set the next
        // to 0.020 s, already past. It is moved to 0.045 s instead, and the missed grabs are
        // dropped.
        if (next < now) next = now + period;  // fell behind: no burst of grabs
        // A failed grab ends the loop, and what was gathered so far is still returned.
        if (!XShmGetImage(display, root, image, window_x + picture.x, window_y + picture.y, AllPlanes)) break;
        // Taken after the copy, so the picture was on screen no later than this stamp.
        const double stamp = monotonic_seconds();
        if (scaling == video::Scaling::vga) vga.read(image->data, image->bytes_per_line, frame.data());
        for (int y = 0; y < mode_height && scaling != video::Scaling::vga; ++y) {
            // Each pixel is read as 32 bits with red in bits 16 to 23, green in 8 to 15 and blue
            // in 0 to 7.
            const auto* line = reinterpret_cast<const uint32_t*>(image->data + rows[y] * image->bytes_per_line);
            for (int x = 0; x < mode_width; ++x) {
                const uint32_t p = line[columns[x]];
                // Packs to 5, 6 and 5 bits by dropping the low ones: 0xFF8040 gives red 31, green
                // 32 and blue 8, packed as 0xFC08.
                frame[y * mode_width + x] =
                    static_cast<uint16_t>(((p >> 19) & 0x1F) << 11 | ((p >> 10) & 0x3F) << 5 | ((p >> 3) & 0x1F));
            }
        }
        const uint64_t hash = frame_hash(frame.data());
        if (result.grabs == 0) result.first_grab = stamp;
        result.last_grab = stamp;
        result.grabs += 1;
        if (!have_last || hash != last_hash) {
            // The two times bracket the change: the new picture appeared after the previous grab
            // and by this one. The first picture has no earlier grab, so both are its own stamp.
            // Only neighbours are compared, so a picture that returns later, A B A, makes three
            // entries.
            result.changes.push_back({stamp, have_last ? previous : stamp, hash, thumb_of(frame.data())});
            // Lets another thread follow the progress while the result itself is still being
            // filled here.
            pictures = result.changes.size();
            if (latest_hash != nullptr) *latest_hash = hash;
        }
        have_last = true;
        last_hash = hash;
        // Moved on at every grab, changed or not, so the bracket above is never wider than the gap
        // between two grabs.
        previous = stamp;
    }
    // The server lets go of the segment first, then the image header is freed, then this process
    // unmaps the memory. The address comes from shm because image is gone by then.
    XShmDetach(display, &shm);
    XDestroyImage(image);
    shmdt(shm.shmaddr);
    XCloseDisplay(display);
    return result;
}

// Looks for the window for up to wait_seconds, which must be above 0 for even one search. On
// success the connection passes to the returned Keyboard and stays open until close_keyboard; on
// failure it is closed here.
Keyboard open_keyboard(const std::string& display_name, const std::string& title, double wait_seconds) {
    Keyboard keyboard;
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) {
        keyboard.error = "cannot open X display " + display_name;
        return keyboard;
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        keyboard.error = "the X server has no XTEST";
        XCloseDisplay(display);
        return keyboard;
    }
    XSetErrorHandler(ignore_x_error);
    Window window = 0;
    for (const double give_up = monotonic_seconds() + wait_seconds; window == 0 && monotonic_seconds() < give_up;) {
        window = find_window(display, DefaultRootWindow(display), title);
        if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (window == 0) {
        keyboard.error = "no window titled " + title;
        XCloseDisplay(display);
        return keyboard;
    }
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    keyboard.display = display;
    keyboard.window = window;
    return keyboard;
}

// Sends one key press and release to the window and returns the time of the press, or -1 with
// nothing sent when the key name is unknown or the keyboard layout lacks the key. The name is an X
// keysym name, "space" rather than " ". The keyboard must have been opened successfully.
double type_key(Keyboard& keyboard, const std::string& key, bool shift) {
    auto* display = static_cast<Display*>(keyboard.display);
    const KeySym symbol = XStringToKeysym(key.c_str());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    const KeyCode shift_code = XKeysymToKeycode(display, XK_Shift_L);
    if (code == 0 || (shift && shift_code == 0)) return -1;
    // The focus again: the window may have lost it (a window manager, the
    // demo's own start-up).
    XSetInputFocus(display, keyboard.window, RevertToPointerRoot, CurrentTime);
    // Shift goes down before the key and comes up after it, so it covers the whole stroke and is
    // not left held.
    if (shift) XTestFakeKeyEvent(display, shift_code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(display, shift_code, False, CurrentTime);
    // The requests leave in one piece at the sync.
    const double pressed = monotonic_seconds();
    XSync(display, False);
    return pressed;
}

void close_keyboard(Keyboard& keyboard) {
    if (keyboard.display != nullptr) XCloseDisplay(static_cast<Display*>(keyboard.display));
    // Clearing the pointer makes a second close do nothing.
    keyboard.display = nullptr;
    keyboard.window = 0;
}

// Reads the monitor in small blocks until stop is set, which is checked only between blocks. When
// a read fails, the samples recorded so far are returned along with the error.
Recording record_monitor(const std::string& server, const std::string& source, const std::atomic<bool>& stop) {
    Recording recording;
    const pa_sample_spec sample_format{PA_SAMPLE_S16LE, sample_rate, 1};
    // Integer division makes this 44100 / 200 = 220 samples, slightly under 5 ms.
    constexpr uint32_t block_frames = sample_rate / 200;  // 5 ms
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<uint32_t>(-1);
    // Asks the server to hand over pieces of one block, 440 bytes. Larger pieces would arrive in
    // bursts, and fewer reads would wait and earn a time stamp.
    attributes.fragsize = block_frames * sizeof(int16_t);
    attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<uint32_t>(-1);
    int error = 0;
    pa_simple* stream = pa_simple_new(server.c_str(), "zandrik-avcheck", PA_STREAM_RECORD, source.c_str(),
                                      "monitor", &sample_format, nullptr, &attributes, &error);
    if (stream == nullptr) {
        recording.error = std::string("cannot record the sound server's monitor: ") + pa_strerror(error);
        return recording;
    }
    int16_t block[block_frames];
    while (!stop) {
        const double asked = monotonic_seconds();
        if (pa_simple_read(stream, block, sizeof block, &error) < 0) {
            recording.error = std::string("recording failed: ") + pa_strerror(error);
            break;
        }
        const double now = monotonic_seconds();
        const pa_usec_t latency = pa_simple_get_latency(stream, &error);
        recording.samples.insert(recording.samples.end(), block, block + block_frames);
        // One latency for each block, turned from microseconds into seconds.
        recording.latencies.push_back(static_cast<double>(latency) * 1e-6);
        // A read that had to wait got its block as the server made it: its
        // last sample was heard just now. Blocks that were waiting for us
        // carry no time of their own.
        if (now - asked > 1e-3) recording.stamps.emplace_back(recording.samples.size(), now);
    }
    pa_simple_free(stream);
    return recording;
}

// Covers the whole process since its start, and gives 0 when the process is gone.
double process_cpu_seconds(pid_t pid) { return stat_cpu_seconds("/proc/" + std::to_string(pid) + "/stat"); }

// The figures count from each thread's start, so the use over a span is the difference of two
// calls. Threads may share a name, so names are no unique key.
std::vector<std::pair<std::string, double>> thread_cpu_seconds(pid_t pid) {
    std::vector<std::pair<std::string, double>> threads;
    const std::string base = "/proc/" + std::to_string(pid) + "/task";
    DIR* directory = opendir(base.c_str());
    if (directory == nullptr) return threads;
    while (dirent* entry = readdir(directory)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = base + "/" + entry->d_name;
        std::ifstream comm(task + "/comm");
        std::string name;
        std::getline(comm, name);
        // On Linux the first thread's id equals the process id.
        if (std::string(entry->d_name) == std::to_string(pid)) name += " (main)";
        // A thread that ends during the listing can still appear, with an empty name or 0 seconds.
        threads.emplace_back(name, stat_cpu_seconds(task + "/stat"));
    }
    closedir(directory);
    return threads;
}

}  // namespace avcheck
