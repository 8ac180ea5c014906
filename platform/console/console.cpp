// Text mode and console output on a Unix terminal.
#include "platform/console/console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console/dos_text.h"

namespace console {
namespace {

// Home the cursor and clear the screen; the scrollback is left alone.
constexpr const char* clear_screen = "\033[H\033[2J";

bool utf8_terminal() {
    static const bool utf8 = isatty(STDOUT_FILENO) == 1 &&
                             locale_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                            std::getenv("LANG"));
    return utf8;
}

void (*output_sink)(std::string_view) = nullptr;

}  // namespace

void set_output(void (*sink)(std::string_view text)) { output_sink = sink; }

void set_text_mode() {
    if (output_sink != nullptr || isatty(STDOUT_FILENO) != 1) return;
    std::fputs(clear_screen, stdout);
    std::fflush(stdout);
}

void print(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) return;

    std::string text;
    if (static_cast<std::size_t>(length) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(length));
    } else {
        text.resize(static_cast<std::size_t>(length) + 1);
        va_start(args, format);
        std::vsnprintf(text.data(), text.size(), format, args);
        va_end(args);
        text.resize(static_cast<std::size_t>(length));
    }
    if (output_sink != nullptr) {
        output_sink(text);
        return;
    }
    const std::string out = terminal_text(text, utf8_terminal());
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Every line is out before the next step: a prompt before the key wait,
    // the banners before a signal ends the process.
    std::fflush(stdout);
}

}  // namespace console
