// Placeholder: the real content is generated in a later step.
#include "forge/forge.h"

std::vector<uint8_t> forge_archive() { return {}; }
