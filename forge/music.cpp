// ZANDRIK.XM: the composed song with its synthesized instruments and cues.
#include "forge/composition.h"
#include "forge/forge.h"
#include "forge/xm_writer.h"

std::vector<uint8_t> forge_module() { return xm::write_module(music::compose()); }
