// The seam through which the engine and the resources report: a line of text
// and a fatal error. They call report_line and report_fatal and know nothing
// of what stands behind them; the show fills the seam with the console and
// fatal_error at start-up (report_through_shell), the fuzz build with its own.
#pragma once

#include <string>

// What stands behind the seam. `print` gets one finished piece of text;
// `fatal` must not return (it ends the process or throws).
struct ReportSeam {
    void (*print)(const char* text);
    void (*fatal)(const char* tag, const char* message, const char* detail);
};

// Replaces what stands behind the seam. Until the first call, text goes to
// standard output as it is and a fatal error prints its "Error(tag): ..."
// line there and exits with code 1.
void set_report_seam(const ReportSeam& seam);

// Formats like printf and hands the text to the seam's print.
void report_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "Error(tag): message\r\n", or "Error(tag): message (detail)\r\n" when
// detail is not null: the line every fatal error ends with.
std::string error_line(const char* tag, const char* message, const char* detail);

// Hands the error to the seam's fatal; detail may be null, as in fatal_error.
[[noreturn]] void report_fatal(const char* tag, const char* message, const char* detail);
