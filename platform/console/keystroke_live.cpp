#include "platform/console/console.h"
#include <cstdio>
namespace console { int wait_keystroke() { int c = std::getchar(); return c == EOF ? 0 : c; } }
