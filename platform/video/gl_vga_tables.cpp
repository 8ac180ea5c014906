// The vga look's plans (vga_plans.h) laid out as the shader's float textures.
#include "platform/video/gl_vga_tables.h"

#include <cstring>

#include "platform/video/vga_plans.h"

namespace video {

// Fills the tables in two stages: the sharp steps for every output, then, only at a strength above
// zero, the decode table, the glow kernels and the beam and glow values. Both vectors are indexed
// in floats, four to a texel.
VgaTables make_vga_tables(int width, int height) {
    const VgaPlans p = make_vga_plans(width, height);
    VgaTables t;
    t.width = width;
    t.height = height;
    t.picture = p.picture;
    t.strength = p.strength;
    const int w = p.picture.width, h = p.picture.height;
    // The zero fill matters: components not written below, and the whole beam and glow part at
    // zero strength, keep it.
    t.rows.assign(static_cast<std::size_t>(h) * VgaTables::rows_texels * 4, 0.0f);
    t.columns.assign(static_cast<std::size_t>(w) * 2 * 4, 0.0f);

    // The sharp steps, in both (the faded look's flat terms use them too).
    for (int x = 0; x < w; ++x) {
        const VgaSharpStep& step = p.sharp_columns[static_cast<std::size_t>(x)];
        // The second texel row starts w texels in: with w = 640, column 10 begins at float 2600.
        float* texel = &t.columns[(static_cast<std::size_t>(w) + x) * 4];
        texel[0] = static_cast<float>(step.first);
        texel[1] = static_cast<float>(step.second);
        texel[2] = static_cast<float>(step.weight);
    }
    for (int y = 0; y < h; ++y) {
        const VgaSharpStep& step = p.sharp_rows[static_cast<std::size_t>(y)];
        // Texel 5 is the last of a row's six, so row 2 begins at float (2 * 6 + 5) * 4 = 68.
        float* texel = &t.rows[(static_cast<std::size_t>(y) * VgaTables::rows_texels + 5) * 4];
        texel[0] = static_cast<float>(step.first);
        texel[1] = static_cast<float>(step.second);
        texel[2] = static_cast<float>(step.weight);
    }
    if (p.strength <= 0) return t;

    // The sizes come from the destination, so the plan's arrays must match these in type and
    // length.
    std::memcpy(t.decode, p.decode, sizeof t.decode);
    std::memcpy(t.glow_kernel, p.glow_kernel, sizeof t.glow_kernel);
    t.glow_radius[0] = p.glow_radius[0];
    t.glow_radius[1] = p.glow_radius[1];
    for (int x = 0; x < w; ++x) {
        float* texel = &t.columns[static_cast<std::size_t>(x) * 4];
        texel[0] = static_cast<float>(p.columns[static_cast<std::size_t>(x)].source);
        texel[1] = p.columns[static_cast<std::size_t>(x)].next_weight;
        texel[2] = p.glow_columns[static_cast<std::size_t>(x)].next_weight;
    }
    for (int y = 0; y < h; ++y) {
        const VgaRowPlan& plan = p.rows[static_cast<std::size_t>(y)];
        float* texel = &t.rows[static_cast<std::size_t>(y) * VgaTables::rows_texels * 4];
        texel[0] = static_cast<float>(plan.terms);
        for (int term = 0; term < 3; ++term) {
            // Unused terms get source 0, yet all three terms' coefficients are copied; term 2
            // fills floats 12 to 15, just before the glow's texel.
            texel[1 + term] = term < plan.terms ? static_cast<float>(plan.source[term]) : 0.0f;
            for (int k = 0; k < 4; ++k) texel[4 * (1 + term) + k] = plan.coefficients[term][k];
        }
        texel[16] = static_cast<float>(plan.glow_rows[0]);
        texel[17] = static_cast<float>(plan.glow_rows[1]);
        texel[18] = plan.glow_weight;
    }
    return t;
}

}  // namespace video
