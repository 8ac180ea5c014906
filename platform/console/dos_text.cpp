// DOS text on a terminal: the code page 437 square as UTF-8 where the terminal takes it.
#include "platform/console/dos_text.h"

#include <cctype>

namespace console {
namespace {

constexpr char dos_filled_square = '\xFE';
constexpr std::string_view utf8_filled_square = "\xE2\x96\xA0";  // U+25A0

// "en_US.UTF-8", "C.utf8", "de_DE.UTF-8@euro": the codeset after the dot.
bool names_utf8(std::string_view locale) {
    const auto dot = locale.find('.');
    if (dot == std::string_view::npos) return false;
    std::string codeset;
    for (char c : locale.substr(dot + 1)) {
        if (c == '@') break;
        if (c != '-') codeset += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return codeset == "utf8";
}

}  // namespace

bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
    for (const char* value : {lc_all, lc_ctype, lang})
        if (value != nullptr && *value != '\0') return names_utf8(value);
    return false;
}

std::string terminal_text(std::string_view text, bool utf8_terminal) {
    if (!utf8_terminal) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == dos_filled_square)
            out += utf8_filled_square;
        else
            out += c;
    }
    return out;
}

}  // namespace console
