// The demo program: the show in real time, in a window with sound.
#include "show/sequence.h"

int main(int argc, char** argv) { return demo_main(argc, argv); }
