// zandrik-web-frames: the web build's show on the offline clock, in node.
// It forges the data in memory, plays the whole show as fast as it goes and
// prints every Nth frame (argument, default 35) as the golden list has it:
// frame number, frame_ticks, music_position, FNV-1a hash of the frame, on
// standard output between the show's own console lines.
#include <cstdio>
#include <cstdlib>

#include "platform/video/ptc.h"
#include "shell/globals.h"
#include "show/sequence.h"
#include "web/show_data.h"
#include "tools/frame_hash.h"

int main(int argc, char** argv) {
    const long every = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 35;
    if (every < 1) {
        std::fprintf(stderr, "usage: zandrik-web-frames [EVERY]\n");
        return 2;
    }
    if (!forge_show_data()) return 1;
    static unsigned long long frame = 0;
    static long step = every;
    video::set_frame_sink([](const uint16_t* pixels) {
        if (frame % step == 0)
            std::printf("%llu %u %u %016llx\n", frame, frame_ticks.load(), music_position.load(),
                         static_cast<unsigned long long>(frame_hash(pixels)));
        ++frame;
    });
    char name[] = "zandrik";
    char* show_argv[] = {name, nullptr};
    return demo_main(1, show_argv);
}
