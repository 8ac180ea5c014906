// Software GL told apart from hardware by its renderer name.
#include "platform/video/renderer_choice.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace video {

bool names_software_gl(std::string_view gl_renderer) {
    std::string name(gl_renderer);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* software : {"llvmpipe", "softpipe", "software", "swrast"})
        if (name.find(software) != std::string::npos) return true;
    return name.rfind("swr", 0) == 0;  // OpenSWR names itself "SWR (LLVM ...)"
}

}  // namespace video
