// A private X server (Xvfb) for tests that need real window events, and
// xdotool to type into the demo's window.
#pragma once

#include <sys/types.h>

#include <string>

namespace program_test {

class XDisplay {
public:
    XDisplay();   // starts Xvfb on a free display number
    ~XDisplay();  // stops it
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool running() const { return !name_.empty(); }
    const std::string& name() const { return name_; }  // ":N", for DISPLAY

    // Waits for a window with this title, then gives it the focus and types
    // the key (an X keysym name such as "Escape") as a person would.
    bool press_key_in_window(const std::string& title, const std::string& key, int time_limit_ms);

private:
    pid_t pid_ = -1;
    std::string name_;
};

bool program_available(const char* name);  // on PATH

}  // namespace program_test
