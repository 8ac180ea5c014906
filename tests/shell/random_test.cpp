// The generator's sequence from its start state is fixed: every part's
// layout depends on it.
#include <gtest/gtest.h>

#include "shell/random.h"

TEST(Random, FirstValuesFromStateOne) {
    zandrik::reset_random_for_tests();
    // state 1 -> 1103527590 -> ...; the classic rand() sequence of this generator.
    const uint32_t expected[] = {16838, 5758, 10113, 17515, 31051};
    for (uint32_t value : expected) EXPECT_EQ(zandrik::random(), value);
}

TEST(Random, StaysInFifteenBits) {
    zandrik::reset_random_for_tests();
    for (int i = 0; i < 10000; ++i) EXPECT_LE(zandrik::random(), 32767u);
}
