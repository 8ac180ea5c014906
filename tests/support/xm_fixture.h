// The one instrument of the modules tests build: a single looping cycle of a
// tone, so a test module's music is never silence.
#pragma once

#include <string>

#include "forge/xm_writer.h"

namespace program_test {

enum class Tone { sine, saw };

// A module with no patterns or orders yet, its instrument 1 the looping tone.
xm::Module tone_module(const std::string& name, int channels, int speed, int bpm, Tone tone = Tone::sine);

}  // namespace program_test
