// The keyframer handlers of the 3DS chunk table: node kinds, node headers
// that relink the slot tree, and the position, scale, hide, field-of-view and
// roll tracks. Internal to the loader; nothing reads the tracks back.
#pragma once

#include <cstdint>

#include "engine/load_state.h"

void read_camera_node(SceneFile& file, uint32_t end, LoadContext& context);        // 0xB003, 0xB004
void read_light_node(SceneFile& file, uint32_t end, LoadContext& context);         // 0xB005, 0xB007
void read_light_target_node(SceneFile& file, uint32_t end, LoadContext& context);  // 0xB006
void read_node_header(SceneFile& file, uint32_t end, LoadContext& context);        // 0xB010
void read_position_track(SceneFile& file, uint32_t end, LoadContext& context);     // 0xB020
void read_scale_track(SceneFile& file, uint32_t end, LoadContext& context);        // 0xB022
void read_fov_track(SceneFile& file, uint32_t end, LoadContext& context);          // 0xB023
void read_roll_track(SceneFile& file, uint32_t end, LoadContext& context);         // 0xB024
void read_hide_track(SceneFile& file, uint32_t end, LoadContext& context);         // 0xB029

// Loop mode from a track's flags: 2 when bits 0 and 1 are set, 1 for bit 1 alone, else 0.
uint8_t loop_mode_of(uint16_t track_flags);
