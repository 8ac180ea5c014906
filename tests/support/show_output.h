// What the demo prints up to its prompt, to compare whole outputs byte for byte.
#pragma once

#include <string>

namespace program_test {

constexpr const char* clear_screen = "\033[H\033[2J";  // set_text_mode on a terminal
constexpr const char* prompt = "Press the anykey to start the demo (ESC will quit)...\n";
constexpr const char* farewell =
    "Verath 3.4.7: And so he proudly declared; Thou shalt not quit an Quillane demo!\n";

// The banners before the module loads; `square` is how the byte 0xFE appears.
std::string sound_banners(const std::string& square);
std::string display_banner(const std::string& square);

// Empty when `out` is `before` + the display banner + the lines the parts
// may print while loading (the engine banner, "Frame: N" lines) + the
// prompt + `after`; otherwise what differs.
std::string compare_start_up(const std::string& out, const std::string& before,
                             const std::string& square, const std::string& after);

}  // namespace program_test
