// What tells the live window to leave scaling to the X server: SDL's GL
// renderer drawing on the CPU (Mesa's llvmpipe and friends), where XRender
// does the same two scaling passes for a fraction of the cost.
#pragma once

#include <string_view>

namespace video {

// True for the GL_RENDERER names of software rasterisers: "llvmpipe (LLVM
// 15.0.6, 256 bits)", "softpipe", "Software Rasterizer", "SWR".
bool names_software_gl(std::string_view gl_renderer);

}  // namespace video
