// Builders of LevelTables: RGB565 words, 256 per brightness level, the colour
// of palette index c at level L at entry L * 256 + c. Each builder fills
// `levels` consecutive levels starting at `table`; only the low 16 bits of
// `levels` count. Palettes are 768 bytes of 6-bit red, green, blue.
#pragma once

#include <cstdint>

// Levels from black (level 0) towards the palette colours; the last level is
// (levels - 1) / levels of the colour, never the full colour.
void make_fade_levels(uint16_t* table, const uint8_t* palette, uint32_t levels);

// Levels from the palette colours (level 0) towards white: each level lifts
// every component not above a rising threshold to a rising ramp. With 64
// levels the last one is white for every colour.
void make_white_levels(uint16_t* table, const uint8_t* palette, uint32_t levels);

// Levels that brighten the palette colours (level 0) by a growing offset,
// each component saturating at its maximum.
void make_bright_levels(uint16_t* table, const uint8_t* palette, uint32_t levels);

// make_fade_levels with `fade_levels` levels, then make_white_levels with
// `white_levels` levels right behind them on the same palette.
void make_fade_table(uint16_t* table, const uint8_t* palette, uint32_t fade_levels, uint32_t white_levels);
