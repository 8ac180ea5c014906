// The 27 pictures of the archive, each drawn by code for what its part does
// with it. One look for the whole show: deep blues and teals lit by amber and
// white, crystals and a monolith, and the crystal-cut lettering of glyphs.h.
#pragma once

#include <functional>
#include <vector>

#include "forge/pcx_writer.h"

namespace pictures {

using pcx::Picture;

// Opening pictures.
Picture draw_begin();       // "QUILLANE" under an aurora, over crystal peaks, 320x200
Picture draw_begin_glow();  // brightness offsets 0..127 lighting the highlights of draw_begin first
Picture draw_begin2();      // the monolith at dawn, 320x200
Picture draw_sprite();      // 10x10 soft dot, values 0..63, zero at the border

// Title and logos.
Picture draw_title();       // "ZANDRIK" on black, a streak of light through its middle, 320x200
Picture draw_light_logo();  // crowned crest with "QUILLANE" cut through it: non-zero where the logo is
Picture draw_spice();       // 180x480 column of falling gems and sparkles on transparent black

// Light values and textures.
Picture draw_light();          // still light picture, values 0..63
Picture draw_light_texture();  // 256x256 seamless light, values 0..63
Picture draw_wall_texture(int n);  // 256x256 seamless tunnel textures 1..3
Picture draw_ring_texture();   // 256x256 texture of the square ring, values 0..127
Picture draw_shades();         // 320x1000 light strip, values 0..55
Picture draw_flares();         // 160x500: five lens-flare images, values 0..63

// Scenes.
Picture draw_fog_background();  // crystal spires under the fog, 320x200
Picture draw_glow_picture();    // crystal geode lit by the rings of dots, 320x200
Picture draw_sequence_frame(int n);  // frame 1..10 of the turning crystal, one shared palette

struct Recipe {
    const char* name;
    std::function<Picture()> draw;
};

// One recipe per archive entry, in archive order.
const std::vector<Recipe>& recipes();

}  // namespace pictures
