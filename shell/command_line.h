// The command line of every zandrik tool: each option declared once (name,
// value, limits, help text), and from that declaration the parsing, the
// error messages and the --help text. The conventions come from here:
// --help prints the usage on standard output (exit 0), --version the
// version (exit 0), a bad command line one line naming what is wrong and a
// hint to --help (exit 2).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace command_line {

constexpr int exit_failure = 1;    // the work failed (a file, a device)
constexpr int exit_bad_usage = 2;  // the command line was wrong

struct Program {
    std::string name;      // as the user types it: "zandrik-capture", "zandrik-inspect scene"
    std::string synopsis;  // after the name in the usage line: "[OPTION]... DIR"
    std::string summary;   // what the program does, one paragraph
    std::string notes;     // printed after the options; may be empty
};

// What parse found.
enum class Outcome {
    run,        // go on with the options read
    help,       // --help was given
    version,    // --version was given
    bad_usage,  // error() says what is wrong
};

class Parser {
public:
    explicit Parser(Program program);

    // A switch: present or not.
    void flag(std::string name, std::string help, bool& target);
    // A text value: a file, a folder, a name.
    void text(std::string name, std::string value, std::string help, std::string& target);
    // A whole number from low to high; the limits and the default (the
    // target's value now) go into the help text and the error.
    void number(std::string name, std::string value, int low, int high, std::string help, int& target);
    // A value read by `read`, which returns false when it does not fit;
    // `expected` says what fits ("a time such as 1:30"), for the error.
    void custom(std::string name, std::string value, std::string expected, std::string help,
                std::function<bool(std::string_view)> read);
    // A word that is not an option, in the order declared.
    void operand(std::string name, std::string help, std::string& target, bool required);

    // Reads argv[1..argc-1]. A repeated option is an error.
    Outcome parse(int argc, char** argv);
    bool given(std::string_view name) const;  // after parse: was this option on the command line
    const std::string& error() const { return error_; }

    std::string usage() const;    // the --help text
    std::string version() const;  // the --version text

    // parse, then finish for anything but Outcome::run: true when the
    // program goes on; false with the exit code to end with in `exit_code`.
    bool accept(int argc, char** argv, int& exit_code);

    // Prints what parse found (usage, version or the error with its hint)
    // and returns the exit code for it. Not for Outcome::run.
    int finish(Outcome outcome) const;
    // A usage error found after parse (options that do not go together):
    // prints it with the hint and returns exit_bad_usage.
    int bad_usage(const std::string& message) const;
    // A failure of the work: prints "name: message" on standard error and
    // returns exit_failure.
    int failure(const std::string& message) const;

private:
    struct Option {
        std::string name, value, help, expected;
        std::function<bool(std::string_view)> read;  // empty for a switch
        bool* flag = nullptr;
        int count = 0;  // times given
    };
    struct Operand {
        std::string name, help;
        std::string* target;
        bool required;
    };
    Option* find(std::string_view name);
    bool read_operand(std::string_view word);

    Program program_;
    std::vector<Option> options_;
    std::vector<Operand> operands_;
    std::size_t operands_read_ = 0;
    std::string error_;
};

// The project's version, the same for every program.
const char* project_version();

// Prints "name: message" and "Try 'name --help' for more." on standard
// error; returns exit_bad_usage. For programs with a hand-made dispatch.
int report_bad_usage(const std::string& program, const std::string& message);

}  // namespace command_line
