// The vga look per output pixel, as the CPU look (vga_look.cpp) draws it,
// in four passes compiled from this one body, chosen by a define put before
// it with the version line (GLSL ES 3.00 and GLSL 3.30 alike):
//   LIGHT_PASS   the 320x200 frame's light: each level decoded by the table;
//   ACROSS_PASS  the light blurred across (the glow's first half);
//   DOWN_PASS    and down: the glow;
//   ALONG_PASS   the light and the glow of each source row spread along
//                the line to the picture's columns (each column's source
//                and weights, from gl_vga_tables.h): picture width x 200;
//   (none)       the look over the window: each picture row's beam terms
//                (source rows and the cubic in the light giving each one's
//                share), the glow between two rows, the mask and the light
//                encoded back to levels; where the look has faded to the
//                sharp picture, the sharp steps in 8-bit levels.
// Every sum is taken in the CPU look's order, so the pictures agree to a
// level's rounding.
precision highp float;
precision highp int;

layout(location = 0) out vec4 colour;

uniform highp usampler2D frame;  // 320x200 RGB565

const int source_width = 320;
const int source_height = 200;

#if defined(LIGHT_PASS)

uniform highp sampler2D decode;  // 64x1: per level, the light of red, green and blue

void main() {
    uint p = texelFetch(frame, ivec2(gl_FragCoord.xy), 0).r;
    float r = texelFetch(decode, ivec2(int((p >> 11) & 31u), 0), 0).r;
    float g = texelFetch(decode, ivec2(int((p >> 5) & 63u), 0), 0).g;
    float b = texelFetch(decode, ivec2(int(p & 31u), 0), 0).b;
    colour = vec4(r, g, b, 0.0);
}

#elif defined(ACROSS_PASS) || defined(DOWN_PASS)

uniform highp sampler2D blurred;  // 320x200: the light, or the light blurred across
uniform float kernel[16];         // centre first
uniform int radius;

void main() {
    ivec2 at = ivec2(gl_FragCoord.xy);
#if defined(ACROSS_PASS)
    ivec2 step = ivec2(1, 0);
    ivec2 last = ivec2(source_width - 1, at.y);
#else
    ivec2 step = ivec2(0, 1);
    ivec2 last = ivec2(at.x, source_height - 1);
#endif
    vec4 sum = kernel[0] * texelFetch(blurred, at, 0);
    for (int i = 1; i <= radius; ++i) {
        vec4 before = texelFetch(blurred, max(at - i * step, ivec2(0)), 0);
        vec4 after = texelFetch(blurred, min(at + i * step, last), 0);
        sum += kernel[i] * (before + after);
    }
    colour = sum;
}

#elif defined(ALONG_PASS)

uniform highp sampler2D columns;  // picture width x 2
uniform highp sampler2D light;    // 320x200
uniform highp sampler2D glow;     // 320x200
layout(location = 1) out vec4 glow_colour;

// One source row's light (or glow) at this column: two texels blended.
vec4 spread(highp sampler2D from, int row, int first, int second, float weight) {
    vec4 a = texelFetch(from, ivec2(first, row), 0);
    vec4 b = texelFetch(from, ivec2(second, row), 0);
    return a + weight * (b - a);
}

void main() {
    ivec2 at = ivec2(gl_FragCoord.xy);  // picture column, source row
    vec4 column = texelFetch(columns, ivec2(at.x, 0), 0);
    int source = int(column.x);
    int next = min(source + 1, source_width - 1);
    colour = spread(light, at.y, source, next, column.y);
    glow_colour = spread(glow, at.y, source, next, column.z);
}

#else

uniform highp sampler2D rows;         // rows_texels x picture height
uniform highp sampler2D columns;      // picture width x 2
uniform highp sampler2D light_along;  // picture width x 200
uniform highp sampler2D glow_along;   // picture width x 200
uniform ivec4 picture;            // x, y from the top, width, height, in output pixels
uniform int output_height;
uniform float strength;

const float mask_swing = 0.12;  // the stripes' share of the light, where not saturated
const int mask_pitch = 3;       // output columns per red, green, blue triad
// v^(1/2.2) as a quartic in v's fourth root, as vga_look.cpp has it.
const vec4 encode = vec4(0.05121079, 1.15189907, -0.27841893, 0.07539203);

vec3 term(vec3 x, vec4 c) { return x * (c.x + x * (c.y + x * (c.z + x * c.w))); }

// A pixel's 8-bit levels, each channel's top bits repeated below it.
ivec3 level(int x, int y) {
    int p = int(texelFetch(frame, ivec2(x, y), 0).r);
    ivec3 c = ivec3(p >> 11, (p >> 5) & 63, p & 31);
    return ivec3(c.r << 3 | c.r >> 2, c.g << 2 | c.g >> 4, c.b << 3 | c.b >> 2);
}

// Blocks of a whole factor, then linear, in the integer steps of the CPU's sharp picture.
vec3 sharp(int x, int y) {
    ivec4 cs = ivec4(texelFetch(columns, ivec2(x, 1), 0));
    ivec4 rs = ivec4(texelFetch(rows, ivec2(5, y), 0));
    ivec3 top = level(cs.x, rs.x) * (256 - cs.z) + level(cs.y, rs.x) * cs.z;
    ivec3 bottom = level(cs.x, rs.y) * (256 - cs.z) + level(cs.y, rs.y) * cs.z;
    ivec3 shown = (top * (256 - rs.z) + bottom * rs.z + 32768) >> 16;
    return vec3(shown) / 255.0;
}

vec3 along(highp sampler2D from, int x, float row) { return texelFetch(from, ivec2(x, int(row)), 0).rgb; }

vec3 look(int x, int y) {
    vec4 plan = texelFetch(rows, ivec2(0, y), 0);
    vec4 glow_rows = texelFetch(rows, ivec2(4, y), 0);
    vec3 g0 = along(glow_along, x, glow_rows.x);
    vec3 g1 = along(glow_along, x, glow_rows.y);
    vec3 shone = g0 + glow_rows.z * (g1 - g0);
    int terms = int(plan.x);
    if (terms >= 1) shone += term(along(light_along, x, plan.y), texelFetch(rows, ivec2(1, y), 0));
    if (terms >= 2) shone += term(along(light_along, x, plan.z), texelFetch(rows, ivec2(2, y), 0));
    if (terms >= 3) shone += term(along(light_along, x, plan.w), texelFetch(rows, ivec2(3, y), 0));

    int stripe = x - (x / mask_pitch) * mask_pitch;
    vec3 mask = vec3(-mask_swing * strength);
    if (stripe == 0) mask.r = 2.0 * mask_swing * strength;
    if (stripe == 1) mask.g = 2.0 * mask_swing * strength;
    if (stripe == 2) mask.b = 2.0 * mask_swing * strength;

    vec3 o = clamp(shone, 0.0, 1.0);
    o = o + mask * o * (1.0 - o);
    vec3 w = sqrt(sqrt(o));
    return min(w * (encode.x + w * (encode.y + w * (encode.z + w * encode.w))), vec3(1.0));
}

void main() {
    int x = int(gl_FragCoord.x) - picture.x;
    int y = output_height - 1 - int(gl_FragCoord.y) - picture.y;
    if (x < 0 || y < 0 || x >= picture.z || y >= picture.w) {
        colour = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    colour = vec4(strength > 0.0 ? look(x, y) : sharp(x, y), 1.0);
}

#endif
