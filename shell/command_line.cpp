// Option tables for the tools: parsing, messages and --help from one declaration.
#include "shell/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

#ifndef ZANDRIK_VERSION
#define ZANDRIK_VERSION "0"
#endif

namespace command_line {
namespace {

constexpr std::size_t text_width = 79;
constexpr std::size_t widest_left_column = 26;  // a longer option name puts its help on the next line

// `text` as lines of at most `width` characters after `indent` spaces; the
// first line's indent is already written by the caller when `first_done`.
// Line breaks in `text` stay.
std::string wrap(const std::string& text, std::size_t indent, bool first_done) {
    // An empty text yields no lines at all, and wrap then returns an empty string.
    std::string out;
    std::istringstream paragraphs(text);
    std::string paragraph;
    bool first_line = true;
    while (std::getline(paragraphs, paragraph)) {
        std::istringstream words(paragraph);
        std::string word, line;
        // first_line lives outside the paragraph loop, so first_done spares the indent of the very
        // first output line and of no later one. An empty line in the text has no words but is
        // still flushed, which keeps the gap between paragraphs.
        const auto flush = [&] {
            if (!(first_line && first_done)) out.append(indent, ' ');
            out += line + "\n";
            line.clear();
            first_line = false;
        };
        while (words >> word) {
            // Counts the indent, the line so far, one space and the new word: at indent 26 a line
            // holds 53 characters. A longer single word is not split, because an empty line takes
            // any word.
            if (!line.empty() && indent + line.size() + 1 + word.size() > text_width) flush();
            line += (line.empty() ? "" : " ") + word;
        }
        flush();
    }
    return out;
}

bool read_number(std::string_view text, int low, int high, int& value) {
    int parsed = 0;
    // from_chars throws nothing and skips no blanks: an empty text, a leading plus sign or a
    // number too large for int comes back as an error. The end check also turns down "12x", and
    // value is written only once every test has passed.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

}  // namespace

const char* project_version() { return ZANDRIK_VERSION; }

int report_bad_usage(const std::string& program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more.\n", program.c_str(), message.c_str(), program.c_str());
    return exit_bad_usage;
}

Parser::Parser(Program program) : program_(std::move(program)) {}

void Parser::flag(std::string name, std::string help, bool& target) {
    Option option{std::move(name), "", std::move(help), "", {}};
    // This pointer is what tells parse that the option takes no value; read stays empty and must
    // not be called for it.
    option.flag = &target;
    options_.push_back(std::move(option));
}

void Parser::text(std::string name, std::string value, std::string help, std::string& target) {
    // The lambda keeps a reference, so target has to outlive every later parse.
    custom(std::move(name), std::move(value), "a value", std::move(help), [&target](std::string_view text) {
        target = text;
        return true;
    });
}

void Parser::number(std::string name, std::string value, int low, int high, std::string help, int& target) {
    const std::string range = "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    // The default is read from target now, so the caller must set it before declaring the option.
    // Limits 1 and 9 with a target of 5 add " (1 to 9, default 5)".
    help += " (" + std::to_string(low) + " to " + std::to_string(high) + ", default " + std::to_string(target) + ")";
    custom(std::move(name), std::move(value), range, std::move(help),
           [&target, low, high](std::string_view text) { return read_number(text, low, high, target); });
}

void Parser::custom(std::string name, std::string value, std::string expected, std::string help,
                    std::function<bool(std::string_view)> read) {
    options_.push_back({std::move(name), std::move(value), std::move(help), std::move(expected), std::move(read)});
}

void Parser::operand(std::string name, std::string help, std::string& target, bool required) {
    operands_.push_back({std::move(name), std::move(help), &target, required});
}

// The pointer leads into options_, so declaring another option may leave it dangling. If a name
// was declared twice, the first one is found.
Parser::Option* Parser::find(std::string_view name) {
    for (Option& option : options_)
        if (option.name == name) return &option;
    return nullptr;
}

bool Parser::given(std::string_view name) const {
    for (const Option& option : options_)
        if (option.name == name) return option.count > 0;
    return false;
}

bool Parser::read_operand(std::string_view word) {
    // operands_read_ is the index of the next operand to fill, so words go to operands in the
    // order of declaration.
    if (operands_read_ >= operands_.size()) {
        error_ = "unexpected argument '" + std::string(word) + "'";
        return false;
    }
    *operands_[operands_read_++].target = word;
    return true;
}

// Stops at the first problem, and targets written before it keep their new values. The counters
// are reset here so that parse can run again, but the targets are not put back to their defaults.
Outcome Parser::parse(int argc, char** argv) {
    error_.clear();
    operands_read_ = 0;
    for (Option& option : options_) option.count = 0;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // A lone "-" and an empty word are too short to be options and count as operands. A word
        // such as "-5" is looked up as an option unless "--" came before it.
        if (options_ended || word.size() < 2 || word[0] != '-') {
            if (!read_operand(word)) return Outcome::bad_usage;
            continue;
        }
        if (word == "--") {
            options_ended = true;
            continue;
        }
        // Returns at once, so later words and missing operands go unchecked; a mistake earlier on
        // the line is reported instead.
        if (word == "--help" || word == "-h") return Outcome::help;
        if (word == "--version") return Outcome::version;
        // The whole word is compared, so "--name=value" does not match an option called "--name".
        Option* option = find(word);
        if (option == nullptr) {
            error_ = "unknown option '" + std::string(word) + "'";
            return Outcome::bad_usage;
        }
        if (++option->count > 1) {
            error_ = option->name + " is given twice";
            return Outcome::bad_usage;
        }
        if (option->flag != nullptr) {
            *option->flag = true;
            continue;
        }
        // The index test comes first so that argv is not read past its last word. An empty value
        // counts as missing.
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            error_ = option->name + " needs a value (" + option->value + ")";
            return Outcome::bad_usage;
        }
        // The word is taken whatever it looks like: after an option with a value, "--help" is that
        // value. The increment keeps the loop from reading it again.
        const std::string_view value = argv[++i];
        if (!option->read(value)) {
            error_ = option->name + " takes " + option->expected + ", not '" + std::string(value) + "'";
            return Outcome::bad_usage;
        }
    }
    // Words fill operands from the front, so the unfilled ones start at operands_read_, and the
    // first required one among them is named.
    for (std::size_t i = operands_read_; i < operands_.size(); ++i)
        if (operands_[i].required) {
            error_ = "missing " + operands_[i].name;
            return Outcome::bad_usage;
        }
    return Outcome::run;
}

bool Parser::accept(int argc, char** argv, int& exit_code) {
    const Outcome outcome = parse(argc, argv);
    if (outcome == Outcome::run) return true;
    exit_code = finish(outcome);
    return false;
}

std::string Parser::usage() const {
    std::string text = "Usage: " + program_.name + (program_.synopsis.empty() ? "" : " " + program_.synopsis) + "\n";
    text += wrap(program_.summary, 0, false);

    struct Row {
        std::string left, help;
    };
    std::vector<Row> rows;
    for (const Operand& operand : operands_) rows.push_back({operand.name, operand.help});
    for (const Option& option : options_)
        rows.push_back({option.name + (option.value.empty() ? "" : " " + option.value), option.help});
    rows.push_back({"--help", "show this help and exit"});
    rows.push_back({"--version", "show the version and exit"});
    std::size_t left = 0;
    // The 4 is two spaces before the name and two after it. A left part of 22 characters gives 26
    // and still sets the column; one of 23 is passed over, so it cannot push all the help texts to
    // the right.
    for (const Row& row : rows)
        if (row.left.size() + 4 <= widest_left_column) left = std::max(left, row.left.size() + 4);

    text += "\n";
    for (const Row& row : rows) {
        std::string line = "  " + row.left;
        // True just for the rows passed over above, since every other row fits the column. It also
        // keeps the subtraction below from wrapping round.
        if (line.size() + 2 > left) {
            text += line + "\n" + wrap(row.help, left, false);
        } else {
            line.append(left - line.size(), ' ');
            text += line + wrap(row.help, left, true);
        }
    }
    if (!program_.notes.empty()) text += "\n" + wrap(program_.notes, 0, false);
    return text;
}

std::string Parser::version() const {
    // The first word of the name is the program (subcommands share it).
    const std::string program = program_.name.substr(0, program_.name.find(' '));
    return program + " (zandrik) " + project_version() + "\n";
}

int Parser::finish(Outcome outcome) const {
    switch (outcome) {
    case Outcome::help:
        std::fputs(usage().c_str(), stdout);
        return 0;
    case Outcome::version:
        std::fputs(version().c_str(), stdout);
        return 0;
    case Outcome::bad_usage:
    case Outcome::run:
        break;
    }
    // error_ holds the message of the latest parse, so finish has to come before the next parse
    // clears it.
    return bad_usage(error_);
}

int Parser::bad_usage(const std::string& message) const { return report_bad_usage(program_.name, message); }

int Parser::failure(const std::string& message) const {
    // "zandrik-inspect scene" is cut to "zandrik-inspect"; without a space find returns npos and
    // substr keeps the whole name. bad_usage keeps the full name, because its hint has to name the
    // subcommand.
    const std::string program = program_.name.substr(0, program_.name.find(' '));
    std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
    return exit_failure;
}

}  // namespace command_line
