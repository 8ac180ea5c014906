// zandrik-web-frames: the web build's show on the offline clock, in node.
// It forges the data in memory (or, with --data DIR, takes the three files
// another build forged into DIR), plays the whole show as fast as it goes and
// prints every Nth frame (default 35) as the golden list has it: frame
// number, frame_ticks, music_position, FNV-1a hash of the frame, on standard
// output between the show's own console lines.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/video/ptc.h"
#include "shell/data_files.h"
#include "shell/globals.h"
#include "show/sequence.h"
#include "platform/video/frame_hash.h"
#include "web/show_data.h"

namespace {

unsigned long long frame = 0;
long every = 35;

// Copies the data files from the host's `directory` to where the show looks.
bool copy_data_files(const char* directory) {
    for (const char* name : {"zandrik.dat", "ZANDRIK.XM", "ZANDRIK.3DS"}) {
        const std::string target = data_file_path(name);
        const int copied = EM_ASM_INT(
            {
                try {
                    var bytes = require('fs').readFileSync(UTF8ToString($0) + '/' + UTF8ToString($1));
                    FS.writeFile(UTF8ToString($2), bytes);
                    return 1;
                } catch (e) {
                    return 0;
                }
            },
            directory, name, target.c_str());
        if (!copied) {
            std::fprintf(stderr, "zandrik-web-frames: cannot read %s/%s\n", directory, name);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* data_directory = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc)
            data_directory = argv[++i];
        else
            every = std::strtol(argv[i], nullptr, 10);
    }
    if (every < 1) {
        std::fprintf(stderr, "usage: zandrik-web-frames [--data DIR] [EVERY]\n");
        return 2;
    }
    if (data_directory ? !copy_data_files(data_directory) : !forge_show_data()) return 1;
    video::set_frame_sink([](const uint16_t* pixels) {
        if (frame % every == 0)
            std::printf("%llu %u %u %016llx\n", frame, frame_ticks.load(), music_position.load(),
                        static_cast<unsigned long long>(frame_hash(pixels)));
        ++frame;
    });
    char name[] = "zandrik";
    char* show_argv[] = {name, nullptr};
    return demo_main(1, show_argv);
}
