// The set-up menu on the terminal. Keys come from standard input, in raw
// mode when it is a terminal (restored on every way out; Ctrl-C arrives as a
// key and cancels). The menu is drawn on standard output when that is a
// terminal, else on standard error, so redirected output holds only the
// demo's own lines. On a terminal it is drawn in place below the text
// already there and erased when it closes.
#include <unistd.h>

#include <cstdio>

#include "platform/console/raw_keys.h"
#include "platform/sound/config_menu.h"
#include "platform/sound/menu_model.h"

namespace sound {
namespace {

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
    const console::RawMode raw(STDIN_FILENO, console::CtrlC::is_key);
    MenuScreen screen;
    screen.draw(menu_lines(state));

    MenuOutcome outcome = MenuOutcome::open;
    while (outcome == MenuOutcome::open) {
        uint8_t bytes[32];
        const std::size_t count = console::read_key_press(STDIN_FILENO, bytes);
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
