// The vga look's shader on SDL's GL: the functions looked up through SDL,
// the program made once, the tables' textures made per size, and around
// each draw the GL state SDL's renderer expects saved and put back.
#include "platform/video/gl_vga_live.h"

#include <SDL_opengl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/video/gl_vga_tables.h"
#include "platform/video/vga_look_frag.h"  // vga_look_frag: the shader's body, made from vga_look.frag
#include "platform/video/window_layout.h"

namespace video {

namespace {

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

// Texture units the look binds its four textures to.
constexpr int first_unit = 1;
constexpr int units = 4;

}  // namespace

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
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays = nullptr;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray = nullptr;
    PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays = nullptr;

    GLuint program = 0, vertex_array = 0;
    GLuint textures[units] = {0, 0, 0, 0};  // rows, columns, light and glow, levels
    GLint picture_at = -1, output_height_at = -1, strength_at = -1;

    VgaTables tables;
    std::vector<float> light_glow, scratch;
    std::vector<uint8_t> levels;

    template <class F>
    bool load(F& f, const char* name) {
        f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
        return f != nullptr;
    }
    bool load_all();
    bool make_program();
    GLuint compile(GLenum kind, const std::string& source);
    void upload(int unit, GLint internal, int width, int height, GLenum type, const void* pixels, bool fresh);
};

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
           load(GenVertexArrays, "glGenVertexArrays") && load(BindVertexArray, "glBindVertexArray") &&
           load(DeleteVertexArrays, "glDeleteVertexArrays");
}

GLuint GlVgaLook::State::compile(GLenum kind, const std::string& source) {
    const GLuint shader = CreateShader(kind);
    if (shader == 0) return 0;
    const GLchar* text = source.c_str();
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

// The version line for the context: "#version 300 es" on ES 3.0 and up,
// "#version 330" on GL 3.3 and up (a compatibility context included).
bool GlVgaLook::State::make_program() {
    const char* version = reinterpret_cast<const char*>(GetString(GL_VERSION));
    if (version == nullptr) return false;
    const bool es = std::strncmp(version, "OpenGL ES", 9) == 0;
    int major = 0, minor = 0;
    if (std::sscanf(es ? version + 9 : version, " %d.%d", &major, &minor) != 2) return false;
    if (es ? major < 3 : major * 10 + minor < 33) return false;
    const std::string head = es ? "#version 300 es\n" : "#version 330\n";
    const std::string fragment_body = shader_broken ? std::string("this is not GLSL\n") + vga_look_frag : vga_look_frag;
    const GLuint vertex = compile(GL_VERTEX_SHADER, head + vertex_body);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, head + fragment_body);
    if (vertex != 0 && fragment != 0) {
        program = CreateProgram();
        AttachShader(program, vertex);
        AttachShader(program, fragment);
        LinkProgram(program);
    }
    if (vertex != 0) DeleteShader(vertex);
    if (fragment != 0) DeleteShader(fragment);
    GLint linked = GL_FALSE;
    if (program != 0) GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) return false;
    picture_at = GetUniformLocation(program, "picture");
    output_height_at = GetUniformLocation(program, "output_height");
    strength_at = GetUniformLocation(program, "strength");
    GenVertexArrays(1, &vertex_array);
    GenTextures(units, textures);
    return vertex_array != 0 && GetError() == GL_NO_ERROR;
}

// Into texture `unit` (of the look's), made anew at this size when `fresh`.
void GlVgaLook::State::upload(int unit, GLint internal, int width, int height, GLenum type, const void* pixels,
                              bool fresh) {
    ActiveTexture(GL_TEXTURE0 + first_unit + unit);
    BindTexture(GL_TEXTURE_2D, textures[unit]);
    if (fresh) {
        TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        TexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, GL_RGBA, type, pixels);
    } else {
        TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, type, pixels);
    }
}

std::unique_ptr<GlVgaLook> GlVgaLook::make(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return nullptr;
    SDL_RenderFlush(renderer);
    std::unique_ptr<GlVgaLook> look(new GlVgaLook);
    look->state_ = std::make_unique<State>();
    State& s = *look->state_;
    if (!s.load_all()) return nullptr;
    while (s.GetError() != GL_NO_ERROR) {
    }
    GLint program = 0;
    s.GetIntegerv(GL_CURRENT_PROGRAM, &program);
    const bool made = s.make_program();
    s.UseProgram(static_cast<GLuint>(program));
    if (!made) return nullptr;  // the destructor frees what was made
    return look;
}

GlVgaLook::~GlVgaLook() {
    if (state_ == nullptr || state_->DeleteProgram == nullptr) return;
    State& s = *state_;
    if (s.program != 0) s.DeleteProgram(s.program);
    if (s.vertex_array != 0) s.DeleteVertexArrays(1, &s.vertex_array);
    if (s.textures[0] != 0) s.DeleteTextures(units, s.textures);
}

bool GlVgaLook::draw(const uint16_t* frame, bool changed, int width, int height) {
    State& s = *state_;
    while (s.GetError() != GL_NO_ERROR) {
    }
    // What SDL's renderer has set and will take as still set.
    GLint program = 0, active = 0, vertex_array = 0, alignment = 0, row_length = 0, viewport[4] = {0, 0, 0, 0};
    GLint bound[units] = {0, 0, 0, 0};
    s.GetIntegerv(GL_CURRENT_PROGRAM, &program);
    s.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
    s.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array);
    s.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    s.GetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
    s.GetIntegerv(GL_VIEWPORT, viewport);
    for (int unit = 0; unit < units; ++unit) {
        s.ActiveTexture(GL_TEXTURE0 + first_unit + unit);
        s.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound[unit]);
    }
    const bool blend = s.IsEnabled(GL_BLEND) == GL_TRUE, scissor = s.IsEnabled(GL_SCISSOR_TEST) == GL_TRUE;

    s.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    s.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const bool resized = s.tables.width != width || s.tables.height != height;
    if (resized) {
        s.tables = make_vga_tables(width, height);
        const Viewport& p = s.tables.picture;
        s.upload(0, GL_RGBA32F, VgaTables::rows_texels, p.height, GL_FLOAT, s.tables.rows.data(), true);
        s.upload(1, GL_RGBA32F, p.width, 2, GL_FLOAT, s.tables.columns.data(), true);
    }
    if (changed || resized) {
        fill_vga_light(s.tables, frame, s.light_glow, s.scratch);
        fill_vga_levels(frame, s.levels);
        s.upload(2, GL_RGBA32F, mode_width, 2 * mode_height, GL_FLOAT, s.light_glow.data(), resized);
        s.upload(3, GL_RGBA8, mode_width, mode_height, GL_UNSIGNED_BYTE, s.levels.data(), resized);
    }
    for (int unit = 0; unit < units; ++unit) {
        s.ActiveTexture(GL_TEXTURE0 + first_unit + unit);
        s.BindTexture(GL_TEXTURE_2D, s.textures[unit]);
    }
    s.UseProgram(s.program);
    const char* samplers[units] = {"rows", "columns", "light_glow", "levels"};
    for (int unit = 0; unit < units; ++unit) s.Uniform1i(s.GetUniformLocation(s.program, samplers[unit]), first_unit + unit);
    const Viewport& p = s.tables.picture;
    s.Uniform4i(s.picture_at, p.x, p.y, p.width, p.height);
    s.Uniform1i(s.output_height_at, height);
    s.Uniform1f(s.strength_at, static_cast<float>(s.tables.strength));
    s.BindVertexArray(s.vertex_array);
    if (blend) s.Disable(GL_BLEND);
    if (scissor) s.Disable(GL_SCISSOR_TEST);
    s.Viewport(0, 0, width, height);
    s.DrawArrays(GL_TRIANGLES, 0, 3);
    const bool drawn = s.GetError() == GL_NO_ERROR;

    s.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (blend) s.Enable(GL_BLEND);
    if (scissor) s.Enable(GL_SCISSOR_TEST);
    s.BindVertexArray(static_cast<GLuint>(vertex_array));
    s.UseProgram(static_cast<GLuint>(program));
    for (int unit = 0; unit < units; ++unit) {
        s.ActiveTexture(GL_TEXTURE0 + first_unit + unit);
        s.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound[unit]));
    }
    s.ActiveTexture(static_cast<GLenum>(active));
    s.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    s.PixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
    if (drawn) ++pictures_drawn;
    else s.tables = VgaTables{};  // made and uploaded anew on the next try
    return drawn;
}

uint64_t gl_vga_pictures_drawn() { return pictures_drawn; }

void break_gl_vga_shader(bool broken) { shader_broken = broken; }

}  // namespace video
