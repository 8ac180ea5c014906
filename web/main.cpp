// The show in a web page: the page forges the three data files into its
// in-memory file system (nothing is downloaded but the program), then runs
// the demo's own entry function.
#include <emscripten.h>

#include <cstdlib>

#include "show/sequence.h"
#include "web/show_data.h"

int main() {
    const double started = emscripten_get_now();
    if (!forge_show_data()) return 1;
    const double forged_ms = emscripten_get_now() - started;
    EM_ASM({ Module['forgeMilliseconds'] = $0; }, forged_ms);

    char name[] = "zandrik";
    char* argv[] = {name, nullptr};
    // Exits explicitly: main's own return is lost once it has yielded to the page.
    std::exit(demo_main(1, argv));
}
