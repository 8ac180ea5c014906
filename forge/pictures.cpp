// "zandrik.dat": the 27 pictures, each coded to exactly its directory size
// and written back to back in directory order.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "forge/forge.h"
#include "forge/pictures.h"
#include "resources/archive.h"

namespace pictures {

// Pairs a fixed table of picture names and draw functions with the archive directory and builds
// the archive bytes from the two. The table is built on the first call and then shared by
// reference. Its row order matters, because forge_archive matches rows to directory entries by
// index, drawing and encoding one picture at a time.
const std::vector<Recipe>& recipes() {
    static const std::vector<Recipe> table = {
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
        {"untit~1.pcx", [] { return draw_sequence_frame(1); }},
        {"untit~2.pcx", [] { return draw_sequence_frame(2); }},
        {"untit~3.pcx", [] { return draw_sequence_frame(3); }},
        {"untit~4.pcx", [] { return draw_sequence_frame(4); }},
        {"untit~5.pcx", [] { return draw_sequence_frame(5); }},
        {"untit~6.pcx", [] { return draw_sequence_frame(6); }},
        {"untit~7.pcx", [] { return draw_sequence_frame(7); }},
        {"untit~8.pcx", [] { return draw_sequence_frame(8); }},
        {"untit~9.pcx", [] { return draw_sequence_frame(9); }},
        {"untit~10.pcx", [] { return draw_sequence_frame(10); }},
    };
    return table;
}

}  // namespace pictures

// Returns the whole archive or ends the process with status 1, so a caller never receives a
// partial one.
std::vector<uint8_t> forge_archive() {
    const auto& recipes = pictures::recipes();
    // Must come before the loop, which indexes recipes without a bounds check; surplus recipes
    // would otherwise be dropped silently.
    if (recipes.size() != archive_entry_count) {
        std::fprintf(stderr, "zandrik-forge: %zu pictures for %d archive entries\n", recipes.size(), archive_entry_count);
        std::exit(1);
    }
    std::vector<uint8_t> archive;
    for (int row = 0; row < archive_entry_count; ++row) {
        const ArchiveEntry& entry = archive_directory[row];
        // Catches reordered rows: row 7 must be wogtex1.pcx in both tables, or a picture would be
        // coded to another entry's size.
        if (std::strcmp(recipes[row].name, entry.name) != 0) {
            std::fprintf(stderr, "zandrik-forge: picture %d is %s, the archive wants %s\n", row, recipes[row].name,
                         entry.name);
            std::exit(1);
        }
        const std::vector<uint8_t> file =
            pcx::encode_entry(recipes[row].draw(), static_cast<uint32_t>(entry.size), entry.name);
        // Nothing is put between files, so each one starts at the summed lengths of those before
        // it.
        archive.insert(archive.end(), file.begin(), file.end());
    }
    return archive;
}
