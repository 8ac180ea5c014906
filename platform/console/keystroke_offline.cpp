// Offline runs start the show at once: no prompt wait.
#include "platform/console/console.h"

namespace console {

int wait_keystroke() { return 0; }

}  // namespace console
