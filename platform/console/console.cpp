// Temporary console until the terminal layer lands.
#include "platform/console/console.h"
#include <cstdarg>
#include <cstdio>
namespace console {
void set_text_mode() {}
void print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}
void guard_terminal() {}
void restore_terminal() {}
}
