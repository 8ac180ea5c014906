// The seven demo parts, in show order. Each is a DemoPart: init allocates and
// loads everything, release frees what init allocated. Between the two a part
// runs as start, then frames (draw_frame before the frame wait, end_frame
// after the frame is shown) until end_frame says it is over; it can be
// started again at any time. save and restore take everything that carries
// from one frame to the next (its flags, canvases and the screen where a
// frame builds on the last one), so the show can be resumed at any frame.
// The timing globals and the waiting sync belong to the show, not the part.
#pragma once

#include <cstdint>

#include "parts/part_state.h"

struct DemoPart {
    const char* name;                         // as the settings name it: "opening", "fog", ...
    void (*init)();
    void (*release)();
    void (*start)(uint16_t* screen);          // resets the run (and the timing globals it owns)
    void (*draw_frame)(uint16_t* screen);     // draws one frame from the timing globals
    bool (*end_frame)();                      // after the frame is shown: true when the part is over
    void (*save)(const uint16_t* screen, PartState& state);
    bool (*restore)(uint16_t* screen, const PartState& state);  // false: not a state of this part
};

extern const DemoPart opening_part;   // glowing picture, point cloud, flashes; until position 11
extern const DemoPart scene3d_part;   // camera flight through the scene, logo zoom; until 16
extern const DemoPart flares_part;    // spline rings, then light rays and lens flares; until 25
extern const DemoPart pictures_part;  // ten pictures flashed on the beat; until 27
extern const DemoPart shades_part;    // twisting polar texture under a light strip; until 31
extern const DemoPart fog_part;       // colour waves, then particle fog; until 36
extern const DemoPart light_part;     // texture and light layers; until the song wraps
