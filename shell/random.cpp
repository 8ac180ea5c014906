// The show's one linear congruential generator.
#include "shell/random.h"

namespace zandrik {
namespace {
uint32_t state = 1;
}

uint32_t random() {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
}

void reset_random_for_tests() { state = 1; }

}  // namespace zandrik
