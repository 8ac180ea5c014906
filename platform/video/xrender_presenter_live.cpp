// The window's picture scaled by the X server (XRender), for when SDL's GL
// would draw it on the CPU: each frame is widened into a shared-memory image
// and put into a pixmap of the frame's size; sharp 4:3 composites that
// nearest into a pixmap pre-scaled by a whole factor, then bilinear from there
// to the 4:3 rectangle on the window; whole blocks composite nearest straight
// to the window (bilinear only when shrunk). Bars are filled black around the
// picture, never over it, so the window does not flicker without a back buffer.
// For the same reason the overlay is never drawn over the picture in the
// window: the picture is drawn around its box, and the box's part of it goes
// into a small pixmap, the overlay (an ARGB picture) over that, and the pixmap
// into the window.
//
// One shared-memory image carries the frames. The server reads it when it
// handles the put, which it confirms with a completion event; SDL's event
// pump reads that event, so by the next update Xlib knows the image is free
// again. If it does not, the server is a picture behind (a screen too large
// for it to scale 60 times a second) and the display skips the update rather
// than wait: the show's clock goes on, and the picture stays at most one
// behind. (A second image taking turns would let the server fall two
// pictures behind; a round trip after each put would wait on the server.)
//
// The vga look is drawn on the CPU at the window's size (vga_window.h) into a
// second shared-memory image of that size, made anew when the window's size
// changes, and put straight into the window: the X server scales nothing.
// The look includes its bars. While the overlay shows, the look is put into
// a pixmap of the window's size instead and composited 1:1, so the overlay
// goes over it as over the other scalings and the window never shows the
// look without it. The display skips an update while either image is still
// to be read.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/video/overlay_image.h"
#include "platform/video/packed_pixels.h"
#include "platform/video/presenter.h"
#include "platform/video/vga_window.h"

namespace video {
namespace {

// The RENDER version with pad repeat (sources clamped at their edges, as
// GL's clamp to edge): 0.10.
constexpr int render_major = 0, render_minor = 10;

// An X error while the shared memory is attached means the server cannot
// share memory with this process: a display on another machine.
bool x_error_seen = false;
int note_x_error(Display*, XErrorEvent*) {
    x_error_seen = true;
    return 0;
}

XTransform scale_transform(double x, double y) {
    XTransform transform{};
    transform.matrix[0][0] = XDoubleToFixed(x);
    transform.matrix[1][1] = XDoubleToFixed(y);
    transform.matrix[2][2] = XDoubleToFixed(1.0);
    return transform;
}

// The parts of a width x height window outside `box` (up to four: above,
// below, left, right), into `out`; returns how many.
int rectangles_around(int width, int height, const Viewport& box, XRectangle (&out)[4]) {
    const auto rect = [](int x, int y, int w, int h) {
        return XRectangle{static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(w),
                          static_cast<unsigned short>(h)};
    };
    int count = 0;
    const int right = box.x + box.width, bottom = box.y + box.height;
    if (box.y > 0) out[count++] = rect(0, 0, width, box.y);
    if (bottom < height) out[count++] = rect(0, bottom, width, height - bottom);
    if (box.x > 0) out[count++] = rect(0, box.y, box.x, box.height);
    if (right < width) out[count++] = rect(right, box.y, width - right, box.height);
    return count;
}

struct SharedImage {
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    bool attached = false;
    unsigned long put_serial = 0;  // the request that last put it; 0: never put
    int width = 0, height = 0;
};

class XRenderPresenter : public Presenter {
public:
    XRenderPresenter(SDL_Window* window, Display* display, Window x_window, int width, int height)
        : window_(window), display_(display), x_window_(x_window), width_(width), height_(height),
          frame_copy_(static_cast<std::size_t>(width) * height, 0) {}
    ~XRenderPresenter() override;
    XRenderPresenter(const XRenderPresenter&) = delete;
    XRenderPresenter& operator=(const XRenderPresenter&) = delete;

    // Everything made on the server; false with the reason when it cannot be.
    bool start(const char** why_not);
    bool can_take_frame() override;
    bool upload(const uint16_t* pixels) override;
    void draw(Scaling scaling, Overlay* overlay) override;
    bool waits_for_refresh() const override { return false; }

private:
    bool make_shared_image(SharedImage& shared, int width, int height);
    void free_shared_image(SharedImage& shared);
    bool read_by_server(const SharedImage& shared);
    bool make_vga(int output_width, int output_height);
    void free_vga();
    void draw_vga();
    void put_vga(Drawable target);
    void make_prescaled(int factor);
    void composite(Picture source, double scale_x, double scale_y, const char* filter, Picture target,
                   const Viewport& place, int from_x = 0, int from_y = 0);
    void fill_bars(int output_width, int output_height, const Viewport& picture);
    Viewport upload_overlay(Overlay& overlay, const Viewport& picture);
    void clip_around(int output_width, int output_height, const Viewport& box);
    void make_under(int width, int height);

    SDL_Window* window_;
    Display* display_;
    Window x_window_;
    int width_, height_;
    int depth_ = 0;
    XRenderPictFormat* format_ = nullptr;
    PixelPacking packing_{};
    SharedImage shared_;
    GC gc_ = nullptr;
    Pixmap frame_ = 0;            // the last uploaded frame, width x height
    Picture frame_picture_ = 0;
    Pixmap prescaled_ = 0;        // the frame in whole-factor blocks
    Picture prescaled_picture_ = 0;
    int prescale_ = 0;            // its factor; 0: none made
    Picture window_picture_ = 0;
    // The overlay: its image premultiplied (as XRender's ARGB is) in a
    // 32-bit pixmap, put anew when its version changes, and the pixmap the
    // picture under its box is drawn into.
    XRenderPictFormat* argb_format_ = nullptr;  // null: the server has no 32-bit pixmaps
    Pixmap overlay_ = 0;
    Picture overlay_picture_ = 0;
    GC overlay_gc_ = nullptr;
    int overlay_width_ = 0, overlay_height_ = 0;
    uint64_t overlay_version_ = 0;
    std::vector<uint32_t> overlay_pixels_;
    Pixmap under_ = 0;
    Picture under_picture_ = 0;
    int under_width_ = 0, under_height_ = 0;
    // The vga look: the last frame, the look at the window's size in its
    // own shared image, and the pixmap it is put into.
    Visual* visual_ = nullptr;
    std::vector<uint16_t> frame_copy_;
    VgaWindow vga_look_;
    SharedImage vga_shared_;
    Pixmap vga_pixmap_ = 0;
    Picture vga_picture_ = 0;
    bool vga_drawn_ = false;    // the image holds the look of frame_copy_ at its size
    bool vga_current_ = false;  // and the pixmap does
};

XRenderPresenter::~XRenderPresenter() {
    free_vga();
    if (under_picture_ != 0) XRenderFreePicture(display_, under_picture_);
    if (under_ != 0) XFreePixmap(display_, under_);
    if (overlay_picture_ != 0) XRenderFreePicture(display_, overlay_picture_);
    if (overlay_gc_ != nullptr) XFreeGC(display_, overlay_gc_);
    if (overlay_ != 0) XFreePixmap(display_, overlay_);
    if (prescaled_picture_ != 0) XRenderFreePicture(display_, prescaled_picture_);
    if (prescaled_ != 0) XFreePixmap(display_, prescaled_);
    if (frame_picture_ != 0) XRenderFreePicture(display_, frame_picture_);
    if (frame_ != 0) XFreePixmap(display_, frame_);
    if (window_picture_ != 0) XRenderFreePicture(display_, window_picture_);
    if (gc_ != nullptr) XFreeGC(display_, gc_);
    free_shared_image(shared_);
}

void XRenderPresenter::free_shared_image(SharedImage& shared) {
    if (shared.attached) XShmDetach(display_, &shared.segment);
    XSync(display_, False);
    if (shared.image != nullptr) XDestroyImage(shared.image);  // the header only: the pixels are shared memory
    if (shared.segment.shmaddr != nullptr) shmdt(shared.segment.shmaddr);
    shared = SharedImage{};
}

// The segment is marked for removal as soon as both sides hold it, so it
// goes away with the process however that ends.
bool XRenderPresenter::make_shared_image(SharedImage& shared, int width, int height) {
    shared.width = width;
    shared.height = height;
    shared.image = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &shared.segment,
                                   static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (shared.image == nullptr || shared.image->bits_per_pixel != 32) return false;
    const std::size_t bytes = static_cast<std::size_t>(shared.image->bytes_per_line) * height;
    shared.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shared.segment.shmid < 0) return false;
    void* memory = shmat(shared.segment.shmid, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(shared.segment.shmid, IPC_RMID, nullptr);
        return false;
    }
    shared.segment.shmaddr = shared.image->data = static_cast<char*>(memory);
    shared.segment.readOnly = False;
    x_error_seen = false;
    XErrorHandler previous = XSetErrorHandler(note_x_error);
    XShmAttach(display_, &shared.segment);
    XSync(display_, False);
    XSetErrorHandler(previous);
    shmctl(shared.segment.shmid, IPC_RMID, nullptr);
    shared.attached = !x_error_seen;
    return shared.attached;
}

bool XRenderPresenter::start(const char** why_not) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XRenderQueryExtension(display_, &event_base, &error_base) || !XRenderQueryVersion(display_, &major, &minor) ||
        major < render_major || (major == render_major && minor < render_minor)) {
        *why_not = "the X server has no RENDER 0.10";
        return false;
    }
    if (!XShmQueryExtension(display_)) {
        *why_not = "the X server has no MIT-SHM";
        return false;
    }
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, x_window_, &attributes) == 0) {
        *why_not = "the window's attributes are unknown";
        return false;
    }
    depth_ = attributes.depth;
    format_ = XRenderFindVisualFormat(display_, attributes.visual);
    ChannelShifts shifts{};
    if (format_ == nullptr || format_->type != PictTypeDirect || (depth_ != 24 && depth_ != 32) ||
        !channel_shifts_from_masks(static_cast<uint32_t>(attributes.visual->red_mask),
                                   static_cast<uint32_t>(attributes.visual->green_mask),
                                   static_cast<uint32_t>(attributes.visual->blue_mask), shifts)) {
        *why_not = "the window's visual has no 8-bit red, green and blue";
        return false;
    }
    // A 32-bit visual's alpha (a window under a compositor) full, or the picture would be see-through.
    const uint32_t opaque = static_cast<uint32_t>(format_->direct.alphaMask) << format_->direct.alpha;
    packing_ = pixel_packing(shifts, opaque);
    visual_ = attributes.visual;
    if (!make_shared_image(shared_, width_, height_)) {
        *why_not = "the X server shares no memory with this process";
        return false;
    }
    frame_ = XCreatePixmap(display_, x_window_, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                           static_cast<unsigned>(depth_));
    gc_ = XCreateGC(display_, frame_, 0, nullptr);
    XRenderPictureAttributes pad{};
    pad.repeat = RepeatPad;
    frame_picture_ = XRenderCreatePicture(display_, frame_, format_, CPRepeat, &pad);
    window_picture_ = XRenderCreatePicture(display_, x_window_, format_, 0, nullptr);
    // The overlay needs 32-bit pixmaps, which nearly every server has; without them it is not shown.
    int count = 0;
    bool depth_32 = false;
    if (int* depths = XListDepths(display_, XScreenNumberOfScreen(attributes.screen), &count)) {
        depth_32 = std::find(depths, depths + count, 32) != depths + count;
        XFree(depths);
    }
    if (depth_32) argb_format_ = XRenderFindStandardFormat(display_, PictStandardARGB32);
    return true;
}

// The image has been read by the server, as far as the events that came in tell.
bool XRenderPresenter::read_by_server(const SharedImage& shared) {
    const unsigned long put = shared.put_serial;
    if (put == 0 || LastKnownRequestProcessed(display_) >= put) return true;
    XEventsQueued(display_, QueuedAfterReading);  // takes in what has arrived, without waiting
    return LastKnownRequestProcessed(display_) >= put;
}

bool XRenderPresenter::can_take_frame() { return read_by_server(shared_) && read_by_server(vga_shared_); }

void XRenderPresenter::free_vga() {
    if (vga_picture_ != 0) XRenderFreePicture(display_, vga_picture_);
    if (vga_pixmap_ != 0) XFreePixmap(display_, vga_pixmap_);
    vga_picture_ = 0;
    vga_pixmap_ = 0;
    vga_drawn_ = vga_current_ = false;
    if (vga_shared_.image != nullptr) free_shared_image(vga_shared_);
}

// The vga look's image and pixmap at the output's size, made anew when it
// changes; false (nothing held) when the memory cannot be shared.
bool XRenderPresenter::make_vga(int output_width, int output_height) {
    if (vga_pixmap_ != 0 && vga_shared_.width == output_width && vga_shared_.height == output_height) return true;
    free_vga();
    if (!make_shared_image(vga_shared_, output_width, output_height)) {
        free_vga();
        return false;
    }
    vga_pixmap_ = XCreatePixmap(display_, x_window_, static_cast<unsigned>(output_width), static_cast<unsigned>(output_height),
                         static_cast<unsigned>(depth_));
    vga_picture_ = XRenderCreatePicture(display_, vga_pixmap_, format_, 0, nullptr);
    return true;
}

// The look of the last frame into the image, unless it holds it already;
// the image waited for only if the server still reads the last one.
void XRenderPresenter::draw_vga() {
    if (vga_drawn_) return;
    if (!read_by_server(vga_shared_)) XSync(display_, False);
    const int stride = vga_shared_.image->bytes_per_line / static_cast<int>(sizeof(uint32_t));
    vga_look_.draw(frame_copy_.data(), vga_shared_.width, vga_shared_.height, packing_,
                   reinterpret_cast<uint32_t*>(vga_shared_.image->data), static_cast<std::size_t>(stride));
    vga_drawn_ = true;
}

// The look put into `target` (the window, or the pixmap the overlay's
// composites read) at its top-left.
void XRenderPresenter::put_vga(Drawable target) {
    draw_vga();
    vga_shared_.put_serial = NextRequest(display_);
    XShmPutImage(display_, target, gc_, vga_shared_.image, 0, 0, 0, 0, static_cast<unsigned>(vga_shared_.width),
                 static_cast<unsigned>(vga_shared_.height), True);
}

// The frame into the image once the server has read it (waiting only if
// can_take_frame was not asked), then put into the frame pixmap; the
// completion event lets Xlib learn when that is done without a round trip.
bool XRenderPresenter::upload(const uint16_t* pixels) {
    if (shared_.put_serial != 0 && LastKnownRequestProcessed(display_) < shared_.put_serial) XSync(display_, False);
    std::memcpy(frame_copy_.data(), pixels, frame_copy_.size() * sizeof(uint16_t));
    vga_drawn_ = vga_current_ = false;
    for (int y = 0; y < height_; ++y)
        pack_pixels(packing_, pixels + static_cast<std::size_t>(y) * width_,
                    reinterpret_cast<uint32_t*>(shared_.image->data + static_cast<std::size_t>(y) *
                                                                         shared_.image->bytes_per_line),
                    static_cast<std::size_t>(width_));
    shared_.put_serial = NextRequest(display_);
    XShmPutImage(display_, frame_, gc_, shared_.image, 0, 0, 0, 0, static_cast<unsigned>(width_),
                 static_cast<unsigned>(height_), True);
    return true;
}

// The pixmap for a pre-scale by `factor`, made anew when the factor changes.
void XRenderPresenter::make_prescaled(int factor) {
    if (prescale_ == factor) return;
    if (prescaled_picture_ != 0) XRenderFreePicture(display_, prescaled_picture_);
    if (prescaled_ != 0) XFreePixmap(display_, prescaled_);
    prescaled_ = XCreatePixmap(display_, x_window_, static_cast<unsigned>(width_ * factor),
                               static_cast<unsigned>(height_ * factor), static_cast<unsigned>(depth_));
    XRenderPictureAttributes pad{};
    pad.repeat = RepeatPad;
    prescaled_picture_ = XRenderCreatePicture(display_, prescaled_, format_, CPRepeat, &pad);
    prescale_ = factor;
}

// `source` scaled by 1/scale into `place` of `target`: the transform maps
// each target pixel's centre back into the source. (from_x, from_y) is where
// `place` starts in the whole scaled picture, for drawing a part of it.
void XRenderPresenter::composite(Picture source, double scale_x, double scale_y, const char* filter, Picture target,
                                 const Viewport& place, int from_x, int from_y) {
    XTransform transform = scale_transform(scale_x, scale_y);
    XRenderSetPictureTransform(display_, source, &transform);
    XRenderSetPictureFilter(display_, source, filter, nullptr, 0);
    XRenderComposite(display_, PictOpSrc, source, None, target, from_x, from_y, 0, 0, place.x, place.y,
                     static_cast<unsigned>(place.width), static_cast<unsigned>(place.height));
}

void XRenderPresenter::fill_bars(int output_width, int output_height, const Viewport& picture) {
    XRectangle bars[4];
    const int count = rectangles_around(output_width, output_height, picture, bars);
    const XRenderColor black{0, 0, 0, 0xFFFF};
    if (count > 0) XRenderFillRectangles(display_, PictOpSrc, window_picture_, &black, bars, count);
}

// The overlay's pixmap holding the image for this picture, put anew when the
// image changed; where it goes, empty when nowhere.
Viewport XRenderPresenter::upload_overlay(Overlay& overlay, const Viewport& picture) {
    if (argb_format_ == nullptr) return {0, 0, 0, 0};
    const OverlayImage& image = overlay.image(picture.height);
    const Viewport place = place_overlay(picture, image);
    if (place.width <= 0) return place;
    if (overlay_ == 0 || overlay_width_ != image.width || overlay_height_ != image.height) {
        if (overlay_picture_ != 0) XRenderFreePicture(display_, overlay_picture_);
        if (overlay_ != 0) XFreePixmap(display_, overlay_);
        overlay_ = XCreatePixmap(display_, x_window_, static_cast<unsigned>(image.width),
                                 static_cast<unsigned>(image.height), 32);
        if (overlay_gc_ == nullptr) overlay_gc_ = XCreateGC(display_, overlay_, 0, nullptr);
        overlay_picture_ = XRenderCreatePicture(display_, overlay_, argb_format_, 0, nullptr);
        overlay_width_ = image.width;
        overlay_height_ = image.height;
        overlay_version_ = 0;
    }
    if (overlay_version_ != image.version) {
        overlay_pixels_.resize(image.pixels.size());
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            const uint32_t pixel = image.pixels[i], alpha = pixel >> 24;
            const auto channel = [&](int shift) { return (((pixel >> shift) & 0xFF) * alpha + 127) / 255 << shift; };
            overlay_pixels_[i] = alpha << 24 | channel(16) | channel(8) | channel(0);
        }
        XImage* put = XCreateImage(display_, nullptr, 32, ZPixmap, 0, reinterpret_cast<char*>(overlay_pixels_.data()),
                                   static_cast<unsigned>(image.width), static_cast<unsigned>(image.height), 32, 0);
        if (put == nullptr) return {0, 0, 0, 0};
        put->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;  // as the vector holds them
        XPutImage(display_, overlay_, overlay_gc_, put, 0, 0, 0, 0, static_cast<unsigned>(image.width),
                  static_cast<unsigned>(image.height));
        put->data = nullptr;  // the vector's
        XDestroyImage(put);
        overlay_version_ = image.version;
    }
    return place;
}

// The window's picture clipped to everything but the box.
void XRenderPresenter::clip_around(int output_width, int output_height, const Viewport& box) {
    XRectangle around[4];
    const int count = rectangles_around(output_width, output_height, box, around);
    XRenderSetPictureClipRectangles(display_, window_picture_, 0, 0, around, count);
}

// The pixmap for the picture under the box, made anew when the box outgrows it.
void XRenderPresenter::make_under(int width, int height) {
    if (under_ != 0 && under_width_ >= width && under_height_ >= height) return;
    if (under_picture_ != 0) XRenderFreePicture(display_, under_picture_);
    if (under_ != 0) XFreePixmap(display_, under_);
    under_width_ = std::max(width, under_width_);
    under_height_ = std::max(height, under_height_);
    under_ = XCreatePixmap(display_, x_window_, static_cast<unsigned>(under_width_),
                           static_cast<unsigned>(under_height_), static_cast<unsigned>(depth_));
    under_picture_ = XRenderCreatePicture(display_, under_, format_, 0, nullptr);
}

void XRenderPresenter::draw(Scaling scaling, Overlay* overlay) {
    int output_width = 0, output_height = 0;
    SDL_GetWindowSizeInPixels(window_, &output_width, &output_height);
    const Placement place = place_picture(output_width, output_height, scaling);
    const Viewport& fit = place.picture;
    const bool shown = fit.width > 0 && fit.height > 0;  // a window with no area is all bar
    // What is scaled into the window, where, and how. The vga look is the
    // whole window, bars included; when its memory cannot be had, sharp 4:3.
    Picture source = frame_picture_;
    Viewport drawn = fit;
    double scale_x = 1, scale_y = 1;
    const char* filter = FilterNearest;
    const bool vga = shown && scaling == Scaling::vga && make_vga(output_width, output_height);
    const Viewport box = shown && overlay != nullptr ? upload_overlay(*overlay, fit) : Viewport{0, 0, 0, 0};
    const bool boxed = box.width > 0 && box.height > 0;
    if (vga && !boxed) {
        // The look is the whole window, bars included: put straight into
        // it, one copy in the server rather than two.
        put_vga(x_window_);
        XFlush(display_);
        return;
    }
    if (vga) {
        if (!vga_current_) put_vga(vga_pixmap_);
        vga_current_ = true;
        source = vga_picture_;
        drawn = {0, 0, output_width, output_height};
    } else if (shown && scaling != Scaling::whole_blocks && place.prescale >= 1) {
        const int factor = place.prescale;
        make_prescaled(factor);
        composite(frame_picture_, 1.0 / factor, 1.0 / factor, FilterNearest, prescaled_picture_,
                  {0, 0, width_ * factor, height_ * factor});
        source = prescaled_picture_;
        scale_x = static_cast<double>(width_ * factor) / fit.width;
        scale_y = static_cast<double>(height_ * factor) / fit.height;
        filter = FilterBilinear;
    } else if (shown) {
        const bool shrunk = fit.width < width_ || fit.height < height_;
        scale_x = static_cast<double>(width_) / fit.width;
        scale_y = static_cast<double>(height_) / fit.height;
        filter = scaling != Scaling::whole_blocks || shrunk ? FilterBilinear : FilterNearest;
    }
    if (boxed) clip_around(output_width, output_height, box);
    if (shown) composite(source, scale_x, scale_y, filter, window_picture_, drawn);
    fill_bars(output_width, output_height, drawn);
    if (boxed) {
        XRenderPictureAttributes unclipped{};
        unclipped.clip_mask = None;
        XRenderChangePicture(display_, window_picture_, CPClipMask, &unclipped);
        make_under(box.width, box.height);
        const Viewport under{0, 0, box.width, box.height};
        composite(source, scale_x, scale_y, filter, under_picture_, under, box.x - drawn.x, box.y - drawn.y);
        XRenderComposite(display_, PictOpOver, overlay_picture_, None, under_picture_, 0, 0, 0, 0, 0, 0,
                         static_cast<unsigned>(box.width), static_cast<unsigned>(box.height));
        XRenderComposite(display_, PictOpSrc, under_picture_, None, window_picture_, 0, 0, 0, 0, box.x, box.y,
                         static_cast<unsigned>(box.width), static_cast<unsigned>(box.height));
    }
    XFlush(display_);
}

}  // namespace

std::unique_ptr<Presenter> make_xrender_presenter(SDL_Window* window, int width, int height, const char** why_not) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        *why_not = "the window is not on X11";
        return nullptr;
    }
    auto presenter = std::make_unique<XRenderPresenter>(window, info.info.x11.display, info.info.x11.window, width,
                                                        height);
    if (!presenter->start(why_not)) return nullptr;
    return presenter;
}

}  // namespace video
