/*
 * Answers these draw calls with plain pictures that differ only in size, all built by one helper.
 * Frame and texture numbers are ignored. Some functions are also defined in picture_scenes.cpp and
 * picture_textures.cpp, so a program can link only one set.
 */
#include "forge/picture_kit.h"
#include "forge/pictures.h"
namespace pictures {
namespace {
Picture flat(int w, int h) { art::Field f(w, h, 1); return kit::values(f, 63); }
}
Picture draw_light() { return flat(320, 200); }
Picture draw_light_texture() { return flat(256, 256); }
Picture draw_wall_texture(int) { return flat(256, 256); }
Picture draw_ring_texture() { return flat(256, 256); }
Picture draw_shades() { return flat(320, 1000); }
Picture draw_flares() { return flat(160, 500); }
Picture draw_fog_background() { return flat(320, 200); }
Picture draw_glow_picture() { return flat(320, 200); }
Picture draw_sequence_frame(int) { return flat(320, 200); }
}
