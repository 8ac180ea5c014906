// The prompt's key wait reads standard input.
#include <unistd.h>

#include "platform/console/console.h"
#include "platform/console/keystroke.h"

namespace console {

int wait_keystroke() { return read_keystroke(STDIN_FILENO); }

}  // namespace console
