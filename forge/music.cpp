// ZANDRIK.XM: the composed song with its synthesized instruments and cues,
// whole or in pieces (the head with the patterns, then one instrument each).
#include "forge/composition.h"
#include "forge/forge.h"
#include "forge/xm_writer.h"

std::vector<uint8_t> forge_module() { return xm::write_module(music::compose()); }

int module_piece_count() { return 1 + music::instrument_count; }

std::vector<uint8_t> forge_module_piece(int piece) {
    if (piece == 0) return xm::write_head(music::compose_score(), music::instrument_count);
    return xm::write_instrument(music::make_instrument(piece), piece);
}
