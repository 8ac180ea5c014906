// The seven demo parts, in show order. Each is a DemoPart: init allocates and
// loads everything, run renders frames until its end position, release frees
// what init allocated. The shell's sequence calls them directly.
#pragma once

struct DemoPart {
    void (*init)();
    void (*run)();
    void (*release)();
};

extern const DemoPart opening_part;   // glowing picture, point cloud, flashes; until position 11
extern const DemoPart scene3d_part;   // camera flight through the scene, logo zoom; until 16
extern const DemoPart flares_part;    // spline rings, then light rays and lens flares; until 25
extern const DemoPart pictures_part;  // ten pictures flashed on the beat; until 27
extern const DemoPart shades_part;    // twisting polar texture under a light strip; until 31
extern const DemoPart fog_part;       // colour waves, then particle fog; until 36
extern const DemoPart light_part;     // texture and light layers; until the song wraps
