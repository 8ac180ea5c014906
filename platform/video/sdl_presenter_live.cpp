// The window's picture through SDL's renderer: the 320x200 RGB565 frame in a
// streaming texture of the same format; sharp 4:3 copies it nearest into a
// render target pre-scaled by a whole factor, then linearly from there to the
// 4:3 rectangle; whole blocks copy nearest (linear only when shrunk). The
// overlay is a texture of its own, blended over the picture on the way out.
// The vga look is drawn by a fragment shader on the renderer's GL
// (gl_vga_live.h) where that GL is hardware or the shader is asked for
// (ZANDRIK_VGA_SHADER), else on the CPU at the output's size (vga_window.h)
// into a streaming texture of that size, copied 1:1; where the shader cannot
// be had, the CPU draws it, the same picture. The frame is kept for either.
//
// With vsync it measures its presents: one that waits has met the display's
// refresh, and presents that keep waiting far longer than a refresh (an
// occluded window under some compositors) turn vsync off.
#include <SDL.h>

#include <cstring>
#include <vector>

#include "platform/video/display_settings.h"
#include "platform/video/gl_vga_live.h"
#include "platform/video/overlay_image.h"
#include "platform/video/presenter.h"
#include "platform/video/renderer_choice.h"
#include "platform/video/vga_window.h"

namespace video {
namespace {

// A present that waits longer than this has met the display's refresh: the
// driver's vsync paces the presents itself.
constexpr double blocking_present_seconds = 0.002;

// A present that waits longer than this many refresh periods, several times
// in a row, means the driver holds frames back; presenting without vsync then
// keeps update within one refresh.
constexpr double slow_present_periods = 1.5;
constexpr int slow_presents_before_vsync_off = 3;

constexpr unsigned gl_renderer = 0x1F01;  // GL_RENDERER, for glGetString

double now_seconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

SDL_Renderer* create_renderer(SDL_Window* window, bool want_vsync, bool* vsync) {
    // Hardware with vsync first, then anything with vsync, then anything;
    // without vsync wanted, hardware first.
    const Uint32 with_vsync[] = {SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC,
                                 SDL_RENDERER_PRESENTVSYNC, 0};
    const Uint32 without_vsync[] = {SDL_RENDERER_ACCELERATED, 0, 0};
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, want_vsync ? "1" : "0");
    for (Uint32 flags : want_vsync ? with_vsync : without_vsync) {
        if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags)) {
            SDL_RendererInfo info;
            *vsync = SDL_GetRendererInfo(renderer, &info) == 0 &&
                     (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
            return renderer;
        }
    }
    return nullptr;
}

// SDL's own software renderer, or GL (its context current after the
// renderer is made) whose renderer string names a software rasteriser.
bool draws_in_software(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;  // opengl, opengles2
    using GetString = const unsigned char*(SDLCALL*)(unsigned);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get_string != nullptr ? get_string(gl_renderer) : nullptr;
    return name != nullptr && names_software_gl(reinterpret_cast<const char*>(name));
}

class SdlPresenter : public Presenter {
public:
    SdlPresenter(SDL_Renderer* renderer, SDL_Texture* texture, int width, int height, bool vsync,
                 double refresh_seconds, bool software)
        : renderer_(renderer), texture_(texture), width_(width), height_(height), vsync_(vsync),
          refresh_seconds_(refresh_seconds), software_(software), frame_(static_cast<std::size_t>(width) * height, 0) {}
    ~SdlPresenter() override {
        gl_vga_.reset();  // while the renderer's context is still there
        if (vga_texture_ != nullptr) SDL_DestroyTexture(vga_texture_);
        if (overlay_ != nullptr) SDL_DestroyTexture(overlay_);
        if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
        SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
    }
    SdlPresenter(const SdlPresenter&) = delete;
    SdlPresenter& operator=(const SdlPresenter&) = delete;

    bool can_take_frame() override { return true; }  // SDL's renderer waits inside its calls, if at all
    bool upload(const uint16_t* pixels) override {
        std::memcpy(frame_.data(), pixels, frame_.size() * sizeof(uint16_t));
        vga_current_ = false;
        gl_vga_current_ = false;
        return SDL_UpdateTexture(texture_, nullptr, pixels, width_ * static_cast<int>(sizeof(uint16_t))) == 0;
    }
    void draw(Scaling scaling, Overlay* overlay) override;
    bool waits_for_refresh() const override { return vsync_blocks_; }

private:
    bool make_prescaled(int factor);
    bool draw_vga(int output_width, int output_height);
    bool draw_vga_shader(int output_width, int output_height);
    void refresh_window_buffer();
    void draw_overlay(Overlay& overlay, const Viewport& picture);
    void set_scale_mode(SDL_ScaleMode wanted);
    void present_timed();

    SDL_Renderer* renderer_;
    SDL_Texture* texture_;
    SDL_Texture* prescaled_ = nullptr;  // render target of the whole-factor pre-scale
    int prescale_ = 0;                  // its factor; 0: none made
    SDL_Texture* overlay_ = nullptr;    // the overlay's image, blended
    int overlay_width_ = 0, overlay_height_ = 0;
    uint64_t overlay_version_ = 0;      // of the image it holds
    int width_, height_;
    bool vsync_;
    double refresh_seconds_;
    bool software_;  // the renderer draws on the CPU
    int slow_presents_ = 0;
    bool vsync_blocks_ = false;  // the driver's presents wait for the refresh
    SDL_ScaleMode scale_mode_ = SDL_ScaleModeNearest;
    std::vector<uint16_t> frame_;       // the last uploaded frame, for the vga look
    VgaWindow vga_;
    SDL_Texture* vga_texture_ = nullptr;  // the look at the output's size
    int vga_width_ = 0, vga_height_ = 0;
    bool vga_current_ = false;          // the texture holds the look of frame_ at its size
    std::unique_ptr<GlVgaLook> gl_vga_; // the shader, once made; null when it cannot be had
    bool gl_vga_tried_ = false;
    bool gl_vga_current_ = false;       // the shader's textures hold frame_
};

// The shader's look of the last frame over the whole window, where the
// settings want it and it can be had; false to have the CPU draw it. A
// shader that failed to draw is not tried again.
bool SdlPresenter::draw_vga_shader(int output_width, int output_height) {
    const VgaShader wanted = display_settings().vga_shader;
    if (wanted == VgaShader::cpu || (wanted == VgaShader::automatic && software_)) return false;
    if (!gl_vga_tried_) {
        gl_vga_tried_ = true;
        gl_vga_ = GlVgaLook::make(renderer_);
    }
    if (gl_vga_ == nullptr) return false;
    refresh_window_buffer();
    SDL_RenderFlush(renderer_);
    if (!gl_vga_->draw(frame_.data(), !gl_vga_current_, output_width, output_height)) {
        gl_vga_.reset();
        return false;
    }
    gl_vga_current_ = true;
    return true;
}

// After a resize Mesa's GL can keep the window's buffer at its old height
// until something is drawn into a render target and the window's buffer
// bound again, as sharp 4:3 does every draw; a copy of the 320x200 frame
// does it for next to nothing.
void SdlPresenter::refresh_window_buffer() {
    if (!make_prescaled(1)) return;
    SDL_SetRenderTarget(renderer_, prescaled_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
}

// The look of the last frame in a texture of the output's size, made anew
// when the size changes and drawn anew when the frame does, copied 1:1;
// false when the texture cannot be had.
bool SdlPresenter::draw_vga(int output_width, int output_height) {
    if (vga_texture_ == nullptr || vga_width_ != output_width || vga_height_ != output_height) {
        if (vga_texture_ != nullptr) SDL_DestroyTexture(vga_texture_);
        vga_current_ = false;
        vga_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         output_width, output_height);
        if (vga_texture_ == nullptr) return false;
        SDL_SetTextureScaleMode(vga_texture_, SDL_ScaleModeNearest);
        vga_width_ = output_width;
        vga_height_ = output_height;
    }
    if (!vga_current_) {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(vga_texture_, nullptr, &pixels, &pitch) != 0) return false;
        vga_.draw(frame_.data(), output_width, output_height, pixel_packing({16, 8, 0}, 0xFF000000u),
                  static_cast<uint32_t*>(pixels), static_cast<std::size_t>(pitch) / sizeof(uint32_t));
        SDL_UnlockTexture(vga_texture_);
        vga_current_ = true;
    }
    refresh_window_buffer();
    return SDL_RenderCopy(renderer_, vga_texture_, nullptr, nullptr) == 0;
}

void SdlPresenter::set_scale_mode(SDL_ScaleMode wanted) {
    if (wanted != scale_mode_ && SDL_SetTextureScaleMode(texture_, wanted) == 0) scale_mode_ = wanted;
}

// The render target for a pre-scale by `factor`, made anew when the factor
// changes; false when the renderer has no render targets.
bool SdlPresenter::make_prescaled(int factor) {
    if (prescaled_ != nullptr && prescale_ == factor) return true;
    if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
    prescale_ = 0;
    prescaled_ = nullptr;
    if (!SDL_RenderTargetSupported(renderer_)) return false;
    prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, width_ * factor,
                                   height_ * factor);
    if (prescaled_ == nullptr) return false;
    SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    prescale_ = factor;
    return true;
}

// The overlay's texture made anew when its size changes and filled when its
// version does, so that a still overlay costs one blended copy a present.
void SdlPresenter::draw_overlay(Overlay& overlay, const Viewport& picture) {
    const OverlayImage& image = overlay.image(picture.height);
    const Viewport place = place_overlay(picture, image);
    if (place.width <= 0) return;
    if (overlay_ == nullptr || overlay_width_ != image.width || overlay_height_ != image.height) {
        if (overlay_ != nullptr) SDL_DestroyTexture(overlay_);
        overlay_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, image.width,
                                     image.height);
        overlay_version_ = 0;
        if (overlay_ == nullptr) return;
        overlay_width_ = image.width;
        overlay_height_ = image.height;
        SDL_SetTextureBlendMode(overlay_, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(overlay_, SDL_ScaleModeNearest);
    }
    if (overlay_version_ != image.version) {
        if (SDL_UpdateTexture(overlay_, nullptr, image.pixels.data(),
                              image.width * static_cast<int>(sizeof(uint32_t))) != 0)
            return;
        overlay_version_ = image.version;
    }
    const SDL_Rect from{0, 0, place.width, place.height};
    const SDL_Rect to{place.x, place.y, place.width, place.height};
    SDL_RenderCopy(renderer_, overlay_, &from, &to);
}

// Straight linear for sharp 4:3 without render targets; the vga look as
// sharp 4:3 when its texture cannot be had.
void SdlPresenter::draw(Scaling scaling, Overlay* overlay) {
    int output_width = 0, output_height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &output_width, &output_height) != 0) return;
    const Placement place = place_picture(output_width, output_height, scaling);
    const Viewport& fit = place.picture;
    if (scaling == Scaling::vga && output_width > 0 && output_height > 0 &&
        (draw_vga_shader(output_width, output_height) || draw_vga(output_width, output_height))) {
        if (overlay != nullptr && fit.width > 0 && fit.height > 0) draw_overlay(*overlay, fit);
        present_timed();
        return;
    }
    const SDL_Rect target{fit.x, fit.y, fit.width, fit.height};
    const bool sharp = scaling != Scaling::whole_blocks;
    SDL_Texture* shown = texture_;
    if (sharp && place.prescale >= 1 && make_prescaled(place.prescale)) {
        set_scale_mode(SDL_ScaleModeNearest);
        SDL_SetRenderTarget(renderer_, prescaled_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        shown = prescaled_;
    } else {
        const bool shrunk = fit.width < width_ || fit.height < height_;
        set_scale_mode(sharp || shrunk ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, shown, nullptr, &target);
    if (overlay != nullptr && fit.width > 0 && fit.height > 0) draw_overlay(*overlay, fit);
    present_timed();
}

void SdlPresenter::present_timed() {
    const double start = now_seconds();
    SDL_RenderPresent(renderer_);
    if (!vsync_) return;
    const double seconds = now_seconds() - start;
    vsync_blocks_ = seconds > blocking_present_seconds;
    slow_presents_ = seconds > slow_present_periods * refresh_seconds_ ? slow_presents_ + 1 : 0;
    if (slow_presents_ >= slow_presents_before_vsync_off && SDL_RenderSetVSync(renderer_, 0) == 0)
        vsync_ = false;
}

}  // namespace

std::unique_ptr<Presenter> make_sdl_presenter(SDL_Window* window, int width, int height, bool want_vsync,
                                              double refresh_seconds, bool* software) {
    bool vsync = false;
    SDL_Renderer* renderer = create_renderer(window, want_vsync, &vsync);
    if (renderer == nullptr) return nullptr;
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (texture == nullptr) {
        SDL_DestroyRenderer(renderer);
        return nullptr;
    }
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    *software = draws_in_software(renderer);
    return std::make_unique<SdlPresenter>(renderer, texture, width, height, vsync, refresh_seconds, *software);
}

}  // namespace video
