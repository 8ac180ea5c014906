// The interactive set-up menu of the real-time backend.
#pragma once

#include <string>
#include <vector>

#include "platform/sound/live_settings.h"

namespace sound {

// Shows the menu with `settings` chosen and the SDL outputs `devices`;
// Enter stores the choices in `settings` and returns true, Escape (or the
// end of input) leaves them and returns false. The terminal's modes are
// the same afterwards as before.
bool run_config_menu(LiveSettings& settings, std::vector<std::string> devices);

}  // namespace sound
