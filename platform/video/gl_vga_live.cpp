// The vga look's shader on SDL's GL: the functions looked up through SDL,
// the five passes' programs made once, the tables' textures made per size,
// per frame the frame's light, then its glow across and down into float
// textures of 320x200, both spread along the lines to the picture's columns,
// and the look over the window; around it all, the GL state SDL's renderer
// expects saved and put back.
#include "platform/video/gl_vga_live.h"

#include <SDL_opengl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/video/gl_vga_tables.h"
#include "platform/video/vga_look_frag.h"  // vga_look_frag: the shader's body, made from vga_look.frag
#include "platform/video/window_layout.h"

namespace video {

namespace {

// Both are atomic because the functions at the end of the file reach them without a lock,
// whichever thread draws.
std::atomic<uint64_t> pictures_drawn{0};
std::atomic<bool> shader_broken{false};

// The whole window from three vertices, no buffers: the fragment shader
// decides each pixel by its position.
constexpr const char* vertex_body = R"(
void main() {
    vec2 corner = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// The look's textures, each on a texture unit of its own from first_unit
// (unit 0 is left to SDL's renderer). The names are the shader's samplers;
// the blur passes read theirs as "blurred".
enum Texture { rows_texture, columns_texture, frame_texture, decode_texture, light_texture, across_texture,
               glow_texture, light_along_texture, glow_along_texture, textures_count };
// Must stay in the order of Texture: make_program points sampler i at unit first_unit + i. "frame"
// is entry 2, so it reads unit 3.
constexpr const char* sampler_names[textures_count] = {"rows",  "columns", "frame",       "decode",    "light",
                                                       "across", "glow",   "light_along", "glow_along"};
constexpr int first_unit = 1;
// One unit per texture, so the nine textures take units 1 to 9; SavedState saves and restores
// exactly this range.
constexpr int units = textures_count;

// The passes, in the order drawn, and the define that picks each from the
// shader's body; the first three draw into a 320x200 texture, the fourth
// into two of the picture's width by 200.
enum Pass { light_pass, across_pass, down_pass, along_pass, look_pass, passes_count };
// Indexed by Pass. Each define goes straight after the version line, which GLSL wants first, and
// before the shared body. The look pass defines nothing.
constexpr const char* pass_defines[passes_count] = {"#define LIGHT_PASS\n", "#define ACROSS_PASS\n",
                                                    "#define DOWN_PASS\n", "#define ALONG_PASS\n", ""};
// Indexed by the first three passes: light fills light_texture, across fills across_texture, and
// down fills glow_texture, the finished glow.
constexpr Texture pass_targets[3] = {light_texture, across_texture, glow_texture};
// One for each pass before look_pass, which draws into the framebuffer SDL had bound and so needs
// none of its own.
constexpr int framebuffers_count = 4;

}  // namespace

// The GL entry points, looked up at run time, and the names of the GL objects the look owns.
// decltype takes the types from SDL's header without linking to the functions. Object names start
// at 0, which GL does not hand out, so the destructor can tell what was made.
struct GlVgaLook::State {
    // GL 1.1.
    decltype(&glGetString) GetString = nullptr;
    decltype(&glGetIntegerv) GetIntegerv = nullptr;
    decltype(&glGetError) GetError = nullptr;
    decltype(&glIsEnabled) IsEnabled = nullptr;
    decltype(&glEnable) Enable = nullptr;
    decltype(&glDisable) Disable = nullptr;
    decltype(&glViewport) Viewport = nullptr;
    decltype(&glBindTexture) BindTexture = nullptr;
    decltype(&glGenTextures) GenTextures = nullptr;
    decltype(&glDeleteTextures) DeleteTextures = nullptr;
    decltype(&glTexImage2D) TexImage2D = nullptr;
    decltype(&glTexSubImage2D) TexSubImage2D = nullptr;
    decltype(&glTexParameteri) TexParameteri = nullptr;
    decltype(&glPixelStorei) PixelStorei = nullptr;
    decltype(&glDrawArrays) DrawArrays = nullptr;
    // GL 1.3 to 3.0, and ES 2.0 / 3.0.
    PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
    PFNGLCREATESHADERPROC CreateShader = nullptr;
    PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
    PFNGLCOMPILESHADERPROC CompileShader = nullptr;
    PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
    PFNGLDELETESHADERPROC DeleteShader = nullptr;
    PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
    PFNGLATTACHSHADERPROC AttachShader = nullptr;
    PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
    PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
    PFNGLUSEPROGRAMPROC UseProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
    PFNGLUNIFORM1IPROC Uniform1i = nullptr;
    PFNGLUNIFORM1FPROC Uniform1f = nullptr;
    PFNGLUNIFORM4IPROC Uniform4i = nullptr;
    PFNGLUNIFORM1FVPROC Uniform1fv = nullptr;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLDRAWBUFFERSPROC DrawBuffers = nullptr;
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays = nullptr;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray = nullptr;
    PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays = nullptr;

    GLuint programs[passes_count] = {};
    GLuint vertex_array = 0;
    GLuint textures[units] = {};
    GLuint framebuffers[framebuffers_count] = {};  // the first four passes' targets
    // Uniform locations in the look pass's program, fetched once after linking. GL ignores a value
    // set at location -1, so a uniform the compiler dropped does no harm.
    GLint picture_at = -1, output_height_at = -1, strength_at = -1;

    // Made for the last size drawn; draw compares their width and height with the window's to
    // notice a resize.
    VgaTables tables;

    template <class F>
    bool load(F& f, const char* name) {
        // A pointer that is not null does not prove that the context supports the function, since
        // some platforms return one for any name. That is why make_programs checks the version as
        // well.
        f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
        return f != nullptr;
    }
    bool load_all();
    bool make_programs();
    GLuint make_program(const std::string& head, const std::string& fragment_body);
    bool make_textures();
    bool make_along_textures(int width);
    GLuint compile(GLenum kind, const std::string& source);
    void define(Texture texture, GLint internal, int width, int height, GLenum format, GLenum type,
                const void* pixels);
    void draw_pass(Pass pass);
};

// Stops at the first function missing and leaves the later pointers null. No GL object exists by
// then, so the destructor finds zero names and calls none of them.
bool GlVgaLook::State::load_all() {
    return load(GetString, "glGetString") && load(GetIntegerv, "glGetIntegerv") && load(GetError, "glGetError") &&
           load(IsEnabled, "glIsEnabled") && load(Enable, "glEnable") && load(Disable, "glDisable") &&
           load(Viewport, "glViewport") && load(BindTexture, "glBindTexture") &&
           load(GenTextures, "glGenTextures") && load(DeleteTextures, "glDeleteTextures") &&
           load(TexImage2D, "glTexImage2D") && load(TexSubImage2D, "glTexSubImage2D") &&
           load(TexParameteri, "glTexParameteri") && load(PixelStorei, "glPixelStorei") &&
           load(DrawArrays, "glDrawArrays") && load(ActiveTexture, "glActiveTexture") &&
           load(CreateShader, "glCreateShader") && load(ShaderSource, "glShaderSource") &&
           load(CompileShader, "glCompileShader") && load(GetShaderiv, "glGetShaderiv") &&
           load(DeleteShader, "glDeleteShader") && load(CreateProgram, "glCreateProgram") &&
           load(AttachShader, "glAttachShader") && load(LinkProgram, "glLinkProgram") &&
           load(GetProgramiv, "glGetProgramiv") && load(DeleteProgram, "glDeleteProgram") &&
           load(UseProgram, "glUseProgram") && load(GetUniformLocation, "glGetUniformLocation") &&
           load(Uniform1i, "glUniform1i") && load(Uniform1f, "glUniform1f") && load(Uniform4i, "glUniform4i") &&
           load(Uniform1fv, "glUniform1fv") && load(GenFramebuffers, "glGenFramebuffers") &&
           load(BindFramebuffer, "glBindFramebuffer") && load(FramebufferTexture2D, "glFramebufferTexture2D") &&
           load(CheckFramebufferStatus, "glCheckFramebufferStatus") &&
           load(DeleteFramebuffers, "glDeleteFramebuffers") && load(DrawBuffers, "glDrawBuffers") &&
           load(GenVertexArrays, "glGenVertexArrays") && load(BindVertexArray, "glBindVertexArray") &&
           load(DeleteVertexArrays, "glDeleteVertexArrays");
}

// Gives 0 both when no shader object can be made and when the source does not compile; a shader
// that failed is deleted here, so the caller has nothing to free.
GLuint GlVgaLook::State::compile(GLenum kind, const std::string& source) {
    const GLuint shader = CreateShader(kind);
    if (shader == 0) return 0;
    const GLchar* text = source.c_str();
    // The null length array tells GL that the text ends at its zero byte.
    ShaderSource(shader, 1, &text, nullptr);
    CompileShader(shader);
    GLint done = GL_FALSE;
    GetShaderiv(shader, GL_COMPILE_STATUS, &done);
    if (done != GL_TRUE) {
        DeleteShader(shader);
        return 0;
    }
    return shader;
}

// One pass's program; 0 when it does not compile or link.
GLuint GlVgaLook::State::make_program(const std::string& head, const std::string& fragment_body) {
    // Both shaders are compiled before either result is looked at, so the one clean-up below
    // covers a failure of either.
    const GLuint vertex = compile(GL_VERTEX_SHADER, head + vertex_body);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, head + fragment_body);
    GLuint program = 0;
    if (vertex != 0 && fragment != 0) {
        program = CreateProgram();
        AttachShader(program, vertex);
        AttachShader(program, fragment);
        LinkProgram(program);
        GLint linked = GL_FALSE;
        GetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            DeleteProgram(program);
            program = 0;
        }
    }
    // The shaders are no longer needed once the program is linked. GL keeps a deleted shader while
    // it is attached and frees it together with the program.
    if (vertex != 0) DeleteShader(vertex);
    if (fragment != 0) DeleteShader(fragment);
    if (program == 0) return 0;
    // The samplers' units, for good: each program keeps its uniforms.
    UseProgram(program);
    // A pass that does not use a sampler reports location -1 for it, and GL ignores the call, so
    // the same list serves all five programs.
    for (int texture = 0; texture < textures_count; ++texture)
        Uniform1i(GetUniformLocation(program, sampler_names[texture]), first_unit + texture);
    return program;
}

// The version line for the context: "#version 300 es" on ES 3.0 and up,
// "#version 330" on GL 3.3 and up (a compatibility context included).
bool GlVgaLook::State::make_programs() {
    // Null when no context is current, among other failures.
    const char* version = reinterpret_cast<const char*>(GetString(GL_VERSION));
    if (version == nullptr) return false;
    const bool es = std::strncmp(version, "OpenGL ES", 9) == 0;
    int major = 0, minor = 0;
    // On ES the number follows the prefix: "OpenGL ES 3.2" leaves " 3.2", read as 3 and 2. Desktop
    // GL starts with it: "4.6.0" gives 4 and 6. An ES 1 string such as "OpenGL ES-CM 1.1" does not
    // parse and is refused.
    if (std::sscanf(es ? version + 9 : version, " %d.%d", &major, &minor) != 2) return false;
    // Desktop versions compare as two digits: 4.6 gives 46 and passes, 3.2 gives 32 and is
    // refused.
    if (es ? major < 3 : major * 10 + minor < 33) return false;
    const std::string head = es ? "#version 300 es\n" : "#version 330\n";
    // With shader_broken set, the first line after the head is not GLSL, so compiling fails and
    // GlVgaLook::make returns null, as on a driver that rejects the shader.
    const std::string body = shader_broken ? std::string("this is not GLSL\n") + vga_look_frag : vga_look_frag;
    for (int pass = 0; pass < passes_count; ++pass) {
        programs[pass] = make_program(head + pass_defines[pass], body);
        // Programs made before the failure stay in the array, and the destructor deletes them.
        if (programs[pass] == 0) return false;
    }
    // The two blur passes share the sampler name "blurred" but read different textures: across
    // reads the light on unit 5, down reads across's result on unit 6. So the glow is blurred in
    // one direction, then in the other.
    UseProgram(programs[across_pass]);
    Uniform1i(GetUniformLocation(programs[across_pass], "blurred"), first_unit + light_texture);
    UseProgram(programs[down_pass]);
    Uniform1i(GetUniformLocation(programs[down_pass], "blurred"), first_unit + across_texture);
    const GLuint look = programs[look_pass];
    picture_at = GetUniformLocation(look, "picture");
    output_height_at = GetUniformLocation(look, "output_height");
    strength_at = GetUniformLocation(look, "strength");
    // It holds no attributes, but a core profile refuses to draw without a vertex array bound.
    GenVertexArrays(1, &vertex_array);
    return vertex_array != 0 && GetError() == GL_NO_ERROR;
}

// Texture `texture` on its unit, made anew at this size, sampled texel by texel.
void GlVgaLook::State::define(Texture texture, GLint internal, int width, int height, GLenum format, GLenum type,
                              const void* pixels) {
    // The texture stays bound to its own unit afterwards. Calling this again for the same texture
    // replaces its storage and keeps its name, so framebuffers and samplers go on referring to it
    // by that name.
    ActiveTexture(GL_TEXTURE0 + first_unit + texture);
    BindTexture(GL_TEXTURE_2D, textures[texture]);
    // GL's default minifying filter expects mipmaps, and with the single level given here the
    // texture would be incomplete. Integer textures need nearest filtering in any case, and 32-bit
    // float ones do on plain ES 3.0.
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    TexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, format, type, pixels);
}

// The textures that keep their size: the frame, and the three the frame's
// passes draw into (float colour buffers: GL 3.3 has them; ES 3.0 needs
// EXT_color_buffer_float, and without it they are incomplete).
bool GlVgaLook::State::make_textures() {
    // Names for all nine are made at once, but the tables' textures and the two along targets get
    // their storage in draw, when the window's size is known.
    GenTextures(units, textures);
    // An integer format keeps the 16 bits of each RGB565 pixel as they are, with no conversion to
    // the range 0 to 1.
    define(frame_texture, GL_R16UI, mode_width, mode_height, GL_RED_INTEGER, GL_UNSIGNED_SHORT, nullptr);
    GenFramebuffers(framebuffers_count, framebuffers);
    for (int pass = 0; pass < 3; ++pass) {
        define(pass_targets[pass], GL_RGBA32F, mode_width, mode_height, GL_RGBA, GL_FLOAT, nullptr);
        BindFramebuffer(GL_FRAMEBUFFER, framebuffers[pass]);
        FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[pass_targets[pass]], 0);
        // Where float colour buffers are missing, this check makes GlVgaLook::make fail, instead
        // of leaving the passes to draw into nothing.
        if (CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    }
    return GetError() == GL_NO_ERROR;
}

// The along pass's two targets, made anew for a picture `width` wide.
bool GlVgaLook::State::make_along_textures(int width) {
    define(light_along_texture, GL_RGBA32F, width, mode_height, GL_RGBA, GL_FLOAT, nullptr);
    define(glow_along_texture, GL_RGBA32F, width, mode_height, GL_RGBA, GL_FLOAT, nullptr);
    // The last of the four framebuffers, index 3, is along_pass's, as draw picks a framebuffer by
    // pass number.
    BindFramebuffer(GL_FRAMEBUFFER, framebuffers[3]);
    FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[light_along_texture], 0);
    FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, textures[glow_along_texture], 0);
    const GLenum targets[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    // A framebuffer writes to its first attachment alone unless told otherwise. The setting
    // belongs to the framebuffer bound here, so it need not be repeated for each frame.
    DrawBuffers(2, targets);
    return CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// The whole of the pass's target from three vertices.
void GlVgaLook::State::draw_pass(Pass pass) {
    // The caller sets the framebuffer and the viewport first. The look pass does not come through
    // here: draw sets its uniforms and draws it itself.
    UseProgram(programs[pass]);
    if (pass == across_pass || pass == down_pass) {
        const int axis = pass == across_pass ? 0 : 1;
        // Sent at each draw because the kernel and radius come from the tables, which a resize
        // replaces. Axis 0 is across and 1 is down; the shader's array takes 16 weights whatever
        // the radius.
        Uniform1fv(GetUniformLocation(programs[pass], "kernel"), 16, tables.glow_kernel[axis]);
        Uniform1i(GetUniformLocation(programs[pass], "radius"), tables.glow_radius[axis]);
    }
    // vertex_body places vertices 0, 1 and 2 at (-1, -1), (3, -1) and (-1, 3). That one triangle
    // covers the whole square from -1 to 1, and the viewport clips the rest.
    DrawArrays(GL_TRIANGLES, 0, 3);
}

namespace {

// The GL state the look changes, as SDL's renderer left it, put back on restore.
struct SavedState {
    GLint program = 0, active = 0, vertex_array = 0, alignment = 0, row_length = 0;
    GLint draw_framebuffer = 0, read_framebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    // Entry i belongs to unit first_unit + i, not to unit i.
    GLint bound[units] = {};
    bool blend = false, scissor = false;

    explicit SavedState(GlVgaLook::State& s);
    void restore(GlVgaLook::State& s) const;
};

}  // namespace

SavedState::SavedState(GlVgaLook::State& s) {
    s.GetIntegerv(GL_CURRENT_PROGRAM, &program);
    // Read before the loop below, which moves the active unit.
    s.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
    s.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array);
    s.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    s.GetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
    s.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_framebuffer);
    s.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer);
    s.GetIntegerv(GL_VIEWPORT, viewport);
    for (int unit = 0; unit < units; ++unit) {
        s.ActiveTexture(GL_TEXTURE0 + first_unit + unit);
        s.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound[unit]);
    }
    blend = s.IsEnabled(GL_BLEND) == GL_TRUE;
    scissor = s.IsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
}

void SavedState::restore(GlVgaLook::State& s) const {
    s.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // Switching on is enough: draw disables blending and the scissor test only where they were on,
    // and make leaves both alone.
    if (blend) s.Enable(GL_BLEND);
    if (scissor) s.Enable(GL_SCISSOR_TEST);
    // Put back one by one, since SDL may have had two different framebuffers bound, while binding
    // GL_FRAMEBUFFER in the passes replaces both.
    s.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_framebuffer));
    s.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_framebuffer));
    s.BindVertexArray(static_cast<GLuint>(vertex_array));
    s.UseProgram(static_cast<GLuint>(program));
    for (int unit = 0; unit < units; ++unit) {
        s.ActiveTexture(GL_TEXTURE0 + first_unit + unit);
        s.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound[unit]));
    }
    // After the loop, which leaves the last of the look's units active.
    s.ActiveTexture(static_cast<GLenum>(active));
    s.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    s.PixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
}

std::unique_ptr<GlVgaLook> GlVgaLook::make(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    // Compares the first six letters, so "opengl", "opengles" and "opengles2" go on, while
    // "direct3d" or "software" gives null. Whether the version is high enough is decided in
    // make_programs.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return nullptr;
    // SDL queues its drawing; this carries out what is waiting, so that the state saved below is
    // what SDL's renderer has really left in GL.
    SDL_RenderFlush(renderer);
    std::unique_ptr<GlVgaLook> look(new GlVgaLook);
    look->state_ = std::make_unique<State>();
    State& s = *look->state_;
    if (!s.load_all()) return nullptr;
    // GL keeps errors until they are asked for, so older ones are drained first; otherwise the
    // checks in make_programs and make_textures would take them for their own.
    while (s.GetError() != GL_NO_ERROR) {
    }
    const SavedState saved(s);
    const bool made = s.make_programs() && s.make_textures();
    // On success and failure alike, and before a failed look is destroyed, so its textures are no
    // longer bound when they are deleted.
    saved.restore(s);
    if (!made) return nullptr;  // the destructor frees what was made
    return look;
}

// GL deletes from the current context, so the one the look was made in must still be current here.
GlVgaLook::~GlVgaLook() {
    if (state_ == nullptr || state_->DeleteFramebuffers == nullptr) return;
    State& s = *state_;
    for (GLuint program : s.programs)
        if (program != 0) s.DeleteProgram(program);
    if (s.vertex_array != 0) s.DeleteVertexArrays(1, &s.vertex_array);
    // GenTextures fills the whole array in one call, so the first name tells whether there are
    // any; the framebuffers work the same way.
    if (s.textures[0] != 0) s.DeleteTextures(units, s.textures);
    if (s.framebuffers[0] != 0) s.DeleteFramebuffers(framebuffers_count, s.framebuffers);
}

// With `changed` false and the size as before, the frame is not read: the light and glow kept from
// the last call are reused and the look pass alone is drawn. Otherwise `frame` must hold
// mode_width x mode_height pixels. False means that a target could not be made or that GL reported
// an error.
bool GlVgaLook::draw(const uint16_t* frame, bool changed, int width, int height) {
    State& s = *state_;
    while (s.GetError() != GL_NO_ERROR) {
    }
    const SavedState saved(s);
    // The uploads below have no gaps between rows: a frame row of 320 two-byte pixels is 640
    // bytes, a multiple of 4, and a float texel is 16. A row length left over from SDL would make
    // GL read at the wrong stride.
    s.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    s.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const bool resized = s.tables.width != width || s.tables.height != height;
    if (resized) {
        s.tables = make_vga_tables(width, height);
        const Viewport& p = s.tables.picture;
        s.define(rows_texture, GL_RGBA32F, VgaTables::rows_texels, p.height, GL_RGBA, GL_FLOAT, s.tables.rows.data());
        s.define(columns_texture, GL_RGBA32F, p.width, 2, GL_RGBA, GL_FLOAT, s.tables.columns.data());
        // The tables come by channel, the texture wants them by level: texel n holds entry n of
        // the three channels, with the fourth component left 0.
        float decode[64][4] = {};
        for (int level = 0; level < 64; ++level)
            for (int c = 0; c < 3; ++c) decode[level][c] = s.tables.decode[c][level];
        s.define(decode_texture, GL_RGBA32F, 64, 1, GL_RGBA, GL_FLOAT, decode);
        if (!s.make_along_textures(p.width)) {
            // SDL's state goes back on this way out too.
            saved.restore(s);
            return false;
        }
    }
    if (changed || resized) {
        s.ActiveTexture(GL_TEXTURE0 + first_unit + frame_texture);
        s.BindTexture(GL_TEXTURE_2D, s.textures[frame_texture]);
        s.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mode_width, mode_height, GL_RED_INTEGER, GL_UNSIGNED_SHORT, frame);
    }
    // After the previous call, restore gave these units back to SDL's textures, so the look's nine
    // have to be bound again each time.
    for (int texture = 0; texture < textures_count; ++texture) {
        s.ActiveTexture(GL_TEXTURE0 + first_unit + texture);
        s.BindTexture(GL_TEXTURE_2D, s.textures[texture]);
    }
    s.BindVertexArray(s.vertex_array);
    // Blending would mix the passes' numbers with what their targets held before, and a scissor
    // rectangle would leave parts of them undrawn.
    if (saved.blend) s.Disable(GL_BLEND);
    if (saved.scissor) s.Disable(GL_SCISSOR_TEST);
    // The frame's light and glow, where the look is more than the sharp picture.
    if ((changed || resized) && s.tables.strength > 0) {
        s.Viewport(0, 0, mode_width, mode_height);
        // The order matters: across reads what light wrote, down reads what across wrote, and
        // along follows once light and glow are done. The pass numbers 0 to 3 also index the
        // framebuffers.
        for (int pass = light_pass; pass <= along_pass; ++pass) {
            // The along targets are as wide as the picture on screen but still have 200 lines.
            if (pass == along_pass) s.Viewport(0, 0, s.tables.picture.width, mode_height);
            s.BindFramebuffer(GL_FRAMEBUFFER, s.framebuffers[pass]);
            s.draw_pass(static_cast<Pass>(pass));
        }
    }
    // Back to the framebuffer SDL was drawing into, which need not be the window itself. The
    // viewport spans the full output, and the picture's rectangle goes to the shader as a uniform.
    s.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(saved.draw_framebuffer));
    s.Viewport(0, 0, width, height);
    s.UseProgram(s.programs[look_pass]);
    const Viewport& p = s.tables.picture;
    s.Uniform4i(s.picture_at, p.x, p.y, p.width, p.height);
    s.Uniform1i(s.output_height_at, height);
    s.Uniform1f(s.strength_at, static_cast<float>(s.tables.strength));
    s.DrawArrays(GL_TRIANGLES, 0, 3);
    // Asked before restore, so the result covers the look's own calls and not those that put SDL's
    // state back.
    const bool drawn = s.GetError() == GL_NO_ERROR;
    saved.restore(s);
    if (drawn) ++pictures_drawn;
    return drawn;
}

uint64_t gl_vga_pictures_drawn() { return pictures_drawn; }

// Read when programs are made, so a look that already exists goes on drawing; the change shows at
// the next GlVgaLook::make.
void break_gl_vga_shader(bool broken) { shader_broken = broken; }

}  // namespace video
