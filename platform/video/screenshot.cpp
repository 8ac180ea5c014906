// Window screenshots: the next free zandrik-NNNN.png, written without overwriting.
#include "platform/video/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/video/frame_image.h"

namespace video {

std::string screenshot_name(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "zandrik-%04d.png", number);
    return name;
}

std::string save_screenshot(const std::string& directory, const uint16_t* frame, int& first_number,
                            std::string& error) {
    const std::string prefix = directory.empty() || directory.back() == '/' ? directory : directory + "/";
    for (int number = std::max(first_number, 1); number <= max_screenshot_number; ++number) {
        const std::string path = prefix + screenshot_name(number);
        // Claiming the name with O_EXCL keeps an existing picture, even one
        // that appeared since the last look.
        const int claimed = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (claimed < 0) {
            if (errno == EEXIST) continue;
            error = path + ": " + std::strerror(errno);
            return "";
        }
        close(claimed);
        if (!write_png(path, scale_frame(frame, screenshot_width, screenshot_height), false, error)) return "";
        first_number = number + 1;
        return path;
    }
    error = prefix + screenshot_name(max_screenshot_number) + ": every screenshot number is taken";
    return "";
}

}  // namespace video
