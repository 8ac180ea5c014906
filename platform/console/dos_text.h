// Text as the DOS character set shows it, on a terminal of today. The demo's
// banners use one non-ASCII byte, 0xFE, the small filled square of code page
// 437; a UTF-8 terminal gets that square (U+25A0), any other output the byte.
#pragma once

#include <string>
#include <string_view>

namespace console {

// True when the locale environment selects UTF-8: the first non-empty of
// LC_ALL, LC_CTYPE and LANG names the UTF-8 codeset. Null means unset.
bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

// The bytes to write for `text`: on a UTF-8 terminal 0xFE becomes "\u25A0",
// everything else passes unchanged.
std::string terminal_text(std::string_view text, bool utf8_terminal);

}  // namespace console
