/*
 * Builds the banner texts the demo should print and checks captured output against them.
 * compare_start_up first pins the fixed head and tail, then walks the lines between them, where
 * frame lines may come in any number. Differences come back as text with control bytes made
 * visible, so a test can expect an empty string.
 */
#include "tests/support/show_output.h"

#include <cctype>
#include <string_view>

namespace program_test {

std::string sound_banners(const std::string& square) {
    return "\nInitializing Quillane's hypedemo...\n " + square +
           " Initializing MIDAS digital sound system 1.1.1\n";
}

std::string display_banner(const std::string& square) {
    return " " + square + " Initializing PrometheusTrueColor 0.61\n";
}

namespace {

bool is_frame_line(std::string_view line) {
    constexpr std::string_view head = "Frame: ";
    // The head is compared first, so back() is never called on an empty line.
    if (line.substr(0, head.size()) != head || line.back() != '\n') return false;
    const std::string_view digits = line.substr(head.size(), line.size() - head.size() - 1);
    if (digits.empty()) return false;
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string printable(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20 || c >= 0x7F) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            // High half, then low half: 0xFE gives hex[15] and hex[14], printed as \xFE.
            out += hex[c >> 4];
            out += hex[c & 15];
        } else out += static_cast<char>(c);
    }
    return out;
}

}  // namespace

std::string compare_start_up(const std::string& out, const std::string& before,
                             const std::string& square, const std::string& after) {
    const std::string head = before + display_banner(square);
    const std::string tail = std::string(prompt) + after;
    // The length test comes first: it keeps head and tail from overlapping and the subtraction
    // below from wrapping.
    if (out.size() < head.size() + tail.size() || out.compare(0, head.size(), head) != 0 ||
        out.compare(out.size() - tail.size(), tail.size(), tail) != 0)
        return "expected \"" + printable(head) + "...\" then \"" + printable(tail) + "\", got \"" +
               printable(out) + "\"";
    const std::string engine_banner = " " + square + " Initializing MORVIK 3d-engine 3.0.1\r\n";
    std::string_view loading(out);
    loading = loading.substr(head.size(), out.size() - head.size() - tail.size());
    bool banner_seen = false;
    while (!loading.empty()) {
        const std::size_t end = loading.find('\n');
        // A last piece without a newline is taken whole and then rejected, since a frame line must
        // end in one.
        const std::string_view line = loading.substr(0, end == std::string_view::npos ? end : end + 1);
        // The engine banner may be absent or stand anywhere among the frame lines, but a second
        // one is reported as unexpected.
        if (line == engine_banner && !banner_seen) {
            banner_seen = true;
        } else if (!is_frame_line(line)) {
            return "unexpected line while loading: \"" + printable(line) + "\"";
        }
        loading.remove_prefix(line.size());
    }
    return "";
}

}  // namespace program_test
