// Escape during the show, on the offline clock: the demo's own entry
// function runs until the song reaches a position, then Escape goes down
// through the window's key hook. The farewell line and exit code 1 follow
// at the next frame. Under the sanitizer build this is the show ending
// early with nothing leaked or overrun: any report changes the exit code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/video/ptc.h"
#include "platform/video/video_hooks.h"
#include "shell/globals.h"
#include "show/sequence.h"

namespace {

constexpr uint8_t escape_scan_code = 1;
uint32_t escape_position = 0;

void press_escape_at_position(const uint16_t*) {
    static uint32_t frames = 0;
    if (++frames > 10 && music_position >= escape_position) video::deliver_key(escape_scan_code);
}

[[noreturn]] void show_until_escape(uint32_t position) {
    dup2(STDERR_FILENO, STDOUT_FILENO);  // the death test reads standard error
    escape_position = position;
    video::set_frame_sink(press_escape_at_position);
    char name[] = "zandrik";
    char* argv[] = {name, nullptr};
    demo_main(1, argv);
    std::_Exit(2);  // the show ended without noticing Escape
}

TEST(EscapeOffline, FarewellFromThePartPlayingThen) {
    // In the opening, in the 3D scene, and in the fog, loaded mid-show.
    for (uint32_t position : {0u, 12u, 33u}) {
        SCOPED_TRACE(position);
        EXPECT_EXIT(show_until_escape(position), ::testing::ExitedWithCode(1),
                    ::testing::EndsWith("Verath 3.4.7: And so he proudly declared; Thou shalt not quit an "
                                        "Quillane demo!\n"));
    }
}

}  // namespace
