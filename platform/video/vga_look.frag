// The vga look per output pixel, as the CPU look (vga_look.cpp) draws it,
// from the tables of gl_vga_tables.h: each picture row's beam terms (source
// rows and the cubic in the light giving each one's share), each column's
// source and weights along the line, the frame's light and glow, then the
// mask and the light encoded back to levels; where the look has faded to
// the sharp picture, the sharp steps in 8-bit levels. The bars are black.
// The body is GLSL ES 3.00 and GLSL 3.30 alike: the version line is put
// before it for the context it is compiled for.
precision highp float;
precision highp int;

uniform highp sampler2D rows;        // rows_texels x picture height
uniform highp sampler2D columns;     // picture width x 2
uniform highp sampler2D light_glow;  // 320 x 400: the light, then the glow
uniform highp sampler2D levels;      // 320 x 200: 8-bit levels
uniform ivec4 picture;               // x, y from the top, width, height, in output pixels
uniform int output_height;
uniform float strength;

layout(location = 0) out vec4 colour;

const float mask_swing = 0.12;  // the stripes' share of the light, where not saturated
const int mask_pitch = 3;       // output columns per red, green, blue triad
// v^(1/2.2) as a quartic in v's fourth root, as vga_look.cpp has it.
const vec4 encode = vec4(0.05121079, 1.15189907, -0.27841893, 0.07539203);

// One source row's light along the line at this column: two texels blended.
vec3 spread(int row, int first, int second, float weight) {
    vec3 a = texelFetch(light_glow, ivec2(first, row), 0).rgb;
    vec3 b = texelFetch(light_glow, ivec2(second, row), 0).rgb;
    return a + weight * (b - a);
}

vec3 term(vec3 x, vec4 c) { return x * (c.x + x * (c.y + x * (c.z + x * c.w))); }

ivec3 level(int x, int y) { return ivec3(texelFetch(levels, ivec2(x, y), 0).rgb * 255.0 + 0.5); }

// Blocks of a whole factor, then linear, in the integer steps of the CPU's sharp picture.
vec3 sharp(int x, int y) {
    ivec4 cs = ivec4(texelFetch(columns, ivec2(x, 1), 0));
    ivec4 rs = ivec4(texelFetch(rows, ivec2(5, y), 0));
    ivec3 top = level(cs.x, rs.x) * (256 - cs.z) + level(cs.y, rs.x) * cs.z;
    ivec3 bottom = level(cs.x, rs.y) * (256 - cs.z) + level(cs.y, rs.y) * cs.z;
    ivec3 shown = (top * (256 - rs.z) + bottom * rs.z + 32768) >> 16;
    return vec3(shown) / 255.0;
}

vec3 look(int x, int y) {
    vec4 column = texelFetch(columns, ivec2(x, 0), 0);
    int source = int(column.x);
    int next = min(source + 1, 319);
    vec4 plan = texelFetch(rows, ivec2(0, y), 0);
    vec4 glow_rows = texelFetch(rows, ivec2(4, y), 0);
    vec3 g0 = spread(200 + int(glow_rows.x), source, next, column.z);
    vec3 g1 = spread(200 + int(glow_rows.y), source, next, column.z);
    vec3 light = g0 + glow_rows.z * (g1 - g0);
    int terms = int(plan.x);
    if (terms >= 1) light += term(spread(int(plan.y), source, next, column.y), texelFetch(rows, ivec2(1, y), 0));
    if (terms >= 2) light += term(spread(int(plan.z), source, next, column.y), texelFetch(rows, ivec2(2, y), 0));
    if (terms >= 3) light += term(spread(int(plan.w), source, next, column.y), texelFetch(rows, ivec2(3, y), 0));

    int stripe = x - (x / mask_pitch) * mask_pitch;
    vec3 mask = vec3(-mask_swing * strength);
    if (stripe == 0) mask.r = 2.0 * mask_swing * strength;
    if (stripe == 1) mask.g = 2.0 * mask_swing * strength;
    if (stripe == 2) mask.b = 2.0 * mask_swing * strength;

    vec3 o = clamp(light, 0.0, 1.0);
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
