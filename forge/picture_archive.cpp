// "zandrik.dat": the 27 pictures, each coded to exactly its directory size
// and written back to back in directory order.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "forge/forge.h"
#include "forge/picture_recipes.h"
#include "resources/archive.h"

namespace pictures {

// Pairs a table of drawing functions with the archive's directory, so that row n of one is row n
// of the other. A requested entry is checked by count, range and name before it is drawn and coded
// to the size the directory gives. The whole archive is these entries joined in row order, and a
// mismatch ends the program instead of shifting the pictures behind it.
const std::vector<Recipe>& recipes() {
    static const std::vector<Recipe> table = [] {
        std::vector<Recipe> list = {
            {"begin.pcx", draw_begin},
            {"begin2.pcx", draw_begin2},
            {"begin_bw.pcx", draw_begin_glow},
            {"sprott.pcx", draw_sprite},
            {"spice.pcx", draw_spice},
            {"light.pcx", draw_light},
            {"light256.pcx", draw_light_texture},
            {"wogtex1.pcx", [] { return draw_wall_texture(1); }},
            {"wogtex2.pcx", [] { return draw_wall_texture(2); }},
            {"wogtex3.pcx", [] { return draw_wall_texture(3); }},
            {"fogback.pcx", draw_fog_background},
            {"zandrik.pcx", draw_title},
            {"gl_pic.pcx", draw_glow_picture},
            {"gl_tex.pcx", draw_ring_texture},
            {"shades.pcx", draw_shades},
            {"flares.pcx", draw_flares},
            {"liglog.pcx", draw_light_logo},
        };
        // The ten frames of the picture sequence close the archive: untit~1 to untit~10.
        for (int frame = 1; frame <= 10; ++frame)
            list.push_back({archive_directory[list.size()].name, [frame] { return draw_sequence_frame(frame); }});
        // The 17 fixed recipes fill rows 0 to 16, so frame 1 takes its name from directory row 17
        // and frame 10 from row 26.
        return list;
    }();
    return table;
}

}  // namespace pictures

int archive_picture_count() { return archive_entry_count; }

std::vector<uint8_t> forge_archive_entry(int row) {
    const auto& recipes = pictures::recipes();
    // With equal counts, the range check on row below covers both tables.
    if (recipes.size() != archive_entry_count) {
        std::fprintf(stderr, "zandrik-forge: %zu pictures for %d archive entries\n", recipes.size(), archive_entry_count);
        std::exit(1);
    }
    if (row < 0 || row >= archive_entry_count) {
        std::fprintf(stderr, "zandrik-forge: no archive entry %d (0 to %d)\n", row, archive_entry_count - 1);
        std::exit(1);
    }
    const ArchiveEntry& entry = archive_directory[row];
    // Catches a recipe out of order, which would otherwise be coded to another picture's size.
    if (std::strcmp(recipes[row].name, entry.name) != 0) {
        std::fprintf(stderr, "zandrik-forge: picture %d is %s, the archive wants %s\n", row, recipes[row].name,
                     entry.name);
        std::exit(1);
    }
    return pcx::encode_entry(recipes[row].draw(), static_cast<uint32_t>(entry.size), entry.name);
}

std::vector<uint8_t> forge_archive() {
    std::vector<uint8_t> archive;
    for (int row = 0; row < archive_entry_count; ++row) {
        // Each file is exactly its entry's size, so a row starts at the sum of the sizes before
        // it.
        const std::vector<uint8_t> file = forge_archive_entry(row);
        archive.insert(archive.end(), file.begin(), file.end());
    }
    return archive;
}
