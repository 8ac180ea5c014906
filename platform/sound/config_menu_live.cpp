// The set-up menu on the terminal. Keys come from standard input, in raw
// mode when it is a terminal (restored on every way out; Ctrl-C arrives as a
// key and cancels). The menu is drawn on standard output when that is a
// terminal, else on standard error, so redirected output holds only the
// demo's own lines. On a terminal it is drawn in place below the text
// already there and erased when it closes.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/sound/config_menu.h"
#include "platform/sound/menu_model.h"

namespace sound {
namespace {

// After a lone ESC byte, how long to wait for the rest of a cursor-key sequence.
constexpr int escape_sequence_wait_ms = 50;

class RawInput {
public:
    RawInput() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_iflag &= ~(IXON | ICRNL);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawInput() {
        if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    RawInput(const RawInput&) = delete;
    RawInput& operator=(const RawInput&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

bool wait_readable(int timeout_ms) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    for (;;) {
        const int ready = poll(&fd, 1, timeout_ms);
        if (ready >= 0) return ready > 0;
        if (errno != EINTR) return false;
    }
}

// Reads what one key press sends. Zero bytes: end of input or an error.
std::size_t read_key_bytes(uint8_t* buffer, std::size_t size) {
    ssize_t got;
    do got = read(STDIN_FILENO, buffer, size);
    while (got < 0 && errno == EINTR);
    if (got <= 0) return 0;
    std::size_t total = static_cast<std::size_t>(got);
    if (total == 1 && buffer[0] == 27 && wait_readable(escape_sequence_wait_ms)) {
        do got = read(STDIN_FILENO, buffer + 1, size - 1);
        while (got < 0 && errno == EINTR);
        if (got > 0) total += static_cast<std::size_t>(got);
    }
    return total;
}

class MenuScreen {
public:
    MenuScreen() : out_(isatty(STDOUT_FILENO) ? stdout : stderr), in_place_(isatty(fileno(out_))) {}

    void draw(const std::vector<std::string>& lines) {
        std::fflush(stdout);
        if (drawn_ > 0 && !in_place_) return;  // a log gets the menu once
        if (drawn_ > 0) std::fprintf(out_, "\x1b[%dA", drawn_);
        for (const std::string& line : lines) std::fprintf(out_, in_place_ ? "\r\x1b[2K%s\n" : "%s\n", line.c_str());
        drawn_ = static_cast<int>(lines.size());
        std::fflush(out_);
    }

    void erase() {
        if (in_place_ && drawn_ > 0) std::fprintf(out_, "\x1b[%dA\r\x1b[J", drawn_);
        std::fflush(out_);
    }

private:
    std::FILE* out_;
    bool in_place_;
    int drawn_ = 0;
};

}  // namespace

bool run_config_menu(LiveSettings& settings, std::vector<std::string> devices) {
    MenuState state = menu_state_of(settings, std::move(devices));
    RawInput raw;
    MenuScreen screen;
    screen.draw(menu_lines(state));

    MenuOutcome outcome = MenuOutcome::open;
    while (outcome == MenuOutcome::open) {
        uint8_t bytes[32];
        const std::size_t count = read_key_bytes(bytes, sizeof bytes);
        if (count == 0) {
            outcome = MenuOutcome::cancelled;  // no one left to answer
            break;
        }
        std::span<const uint8_t> pending(bytes, count);
        while (!pending.empty() && outcome == MenuOutcome::open) {
            std::size_t used = 0;
            outcome = apply_menu_key(state, parse_menu_key(pending, used));
            pending = pending.subspan(used);
        }
        if (outcome == MenuOutcome::open) screen.draw(menu_lines(state));
    }
    screen.erase();
    if (outcome != MenuOutcome::accepted) return false;
    settings = settings_of(state);
    return true;
}

}  // namespace sound
