// The console on the page: the banners, the prompt and the last line are
// written to the page's console element, and the prompt's keystroke is a
// key or a click on the page (the browser lets sound start only after one).
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "platform/console/dos_text.h"
#include "platform/web/page.h"

namespace console {

void set_text_mode() { page::console_clear(); }

void print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) return;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(static_cast<std::size_t>(length));
    // The page is UTF-8: the DOS square becomes U+25A0.
    const std::string out = terminal_text(text, true);
    page::console_write(out.data(), out.size());
}

int wait_keystroke() { return page::wait_key(); }

// The page's console is all the console there is.
void set_output(void (*)(std::string_view)) {}

// A page has no terminal modes to guard.
void guard_terminal() {}
void hush_terminal() {}
void restore_terminal() {}

}  // namespace console
