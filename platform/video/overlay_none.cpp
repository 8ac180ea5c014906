// Placeholder until the window draws its overlay: nothing is shown.
#include "platform/video/overlay.h"

namespace video {

void show_overlay(const std::vector<std::string>&, std::chrono::milliseconds) {}
void refresh_overlay() {}

}  // namespace video
