// The report seam: two function pointers and their plain defaults.
#include "shell/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Sends text and fatal errors through current_seam, a pair of function pointers that starts with
// the two plain functions here and is replaced as a whole by set_report_seam.
void print_plainly(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void end_plainly(const char* tag, const char* message, const char* detail) {
    std::fputs(error_line(tag, message, detail).c_str(), stdout);
    std::fflush(stdout);
    std::exit(1);
}

ReportSeam current_seam{print_plainly, end_plainly};

}  // namespace

std::string error_line(const char* tag, const char* message, const char* detail) {
    std::string line = std::string("Error(") + tag + "): " + message;
    if (detail != nullptr) line += std::string(" (") + detail + ")";
    return line + "\r\n";
}

void set_report_seam(const ReportSeam& seam) { current_seam = seam; }

void report_line(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // With a null buffer this only measures the text. It also uses up the argument list, which is
    // why the list is started afresh for the second pass.
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    std::string text(static_cast<std::size_t>(length), '\0');
    va_start(arguments, format);
    // The extra 1 is for the terminating zero, which falls on the string's own terminator.
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    current_seam.print(text.c_str());
}

void report_fatal(const char* tag, const char* message, const char* detail) {
    current_seam.fatal(tag, message, detail);
    std::abort();  // a fatal that returned broke its promise
}
