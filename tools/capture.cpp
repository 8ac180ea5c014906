// Placeholder for the capture tool: runs the show on the offline clock.
#include "shell/sequence.h"
int main(int argc, char** argv) { (void)argc; return demo_main(1, argv); }
