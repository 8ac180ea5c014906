// Files and standard input, output and error in binary mode from the start,
// in every Windows program: a line ends in "\n" as on Linux (the console starts a new
// line on it all the same), so the programs write the native ones' bytes and
// a carriage return typed at the prompt reaches the key wait as it is. The
// C runtime opens them in text mode before main; this runs before main too.
// Every program links it: the build names the symbol as undefined
// (-Wl,--undefined), which pulls this file out of the platform library.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

namespace {

int binary_streams() {
    _fmode = _O_BINARY;  // what fopen and open take when the mode names neither
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return 1;
}

}  // namespace

extern "C" {
extern const int zandrik_binary_streams;
const int zandrik_binary_streams = binary_streams();
}
