// zandrik-icon FILE.png: the desktop icon the forge draws, written as a PNG
// (a build step of the installation, not installed itself).
#include <string>

#include "forge/desktop_icon.h"
#include "platform/video/frame_image.h"
#include "shell/command_line.h"

int main(int argc, char** argv) {
    std::string path;
    command_line::Parser parser({"zandrik-icon", "FILE.png",
                                 "Writes the program's 128x128 desktop icon, drawn by the forge, into FILE.png.", ""});
    parser.operand("FILE.png", "the picture to write", path, true);
    int exit_code = 0;
    if (!parser.accept(argc, argv, exit_code)) return exit_code;
    video::RgbImage image(icon_size, icon_size);
    image.pixels = forge_icon();
    std::string error;
    if (!video::write_png(path, image, false, error)) return parser.failure(error);
    return 0;
}
