// A loop function built twice, for the wider vector unit (AVX2) and for any
// x86-64, the loader picking one at start-up: the same operations, so the
// same results. Only where the loader can pick (Linux on x86-64); elsewhere
// (the Windows build, the browser) the function is built once.
#pragma once

#if defined(__x86_64__) && defined(__linux__) && !defined(__EMSCRIPTEN__)
#define ZANDRIK_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZANDRIK_VECTOR_CLONES
#endif
