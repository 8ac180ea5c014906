// Asking the X server whether a window manager is there.
#include "platform/video/window_manager.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace video {

bool window_manager_present(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version before filling the rest, so it must be set first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    // True looks the atom up without creating it; None means no client has ever interned the name,
    // so no manager can have set the property.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    // An absent property still returns Success, but with type None and zero items, hence all three
    // tests below.
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &items, &left, &data);
    const bool present = status == Success && type == XA_WINDOW && items == 1;
    if (data != nullptr) XFree(data);
    return present;
}

}  // namespace video
