// The console layer: DOS text on today's terminals, the one-keystroke wait
// driven through a pseudo-terminal, and the terminal guard's way back to the
// user's modes on every way out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/dos_text.h"
#include "platform/console/keystroke.h"
#include "platform/console/raw_keys.h"

namespace {

TEST(DosText, LocaleEnvironmentDecidesUtf8) {
    const struct {
        const char *lc_all, *lc_ctype, *lang;
        bool utf8;
    } cases[] = {
        {nullptr, nullptr, "en_US.UTF-8", true},
        {nullptr, nullptr, "C.utf8", true},
        {nullptr, nullptr, "de_DE.UTF-8@euro", true},
        {nullptr, nullptr, "C", false},
        {nullptr, nullptr, "en_US.ISO-8859-1", false},
        {nullptr, nullptr, nullptr, false},
        {"C", nullptr, "en_US.UTF-8", false},          // LC_ALL wins
        {"", "en_US.UTF-8", "C", true},                // empty counts as unset
        {nullptr, "POSIX", "en_US.UTF-8", false},      // LC_CTYPE before LANG
    };
    for (const auto& c : cases)
        EXPECT_EQ(console::locale_is_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
            << (c.lang ? c.lang : "-");
}

TEST(DosText, FilledSquareBecomesUnicodeOnlyOnUtf8Terminals) {
    const std::string banner = " \xFE Initializing MIDAS digital sound system 1.1.1\n";
    EXPECT_EQ(console::terminal_text(banner, true),
              " \xE2\x96\xA0 Initializing MIDAS digital sound system 1.1.1\n");
    EXPECT_EQ(console::terminal_text(banner, false), banner);
    EXPECT_EQ(console::terminal_text("\xFE\xFE", true), "\xE2\x96\xA0\xE2\x96\xA0");
    // Other high bytes are not guessed at.
    EXPECT_EQ(console::terminal_text("\xE9\xFD", true), "\xE9\xFD");
}

// The test's standard output is a pipe or file, never a terminal.
TEST(ConsoleOutput, NotATerminalGetsPrintfBytesAndNoClearing) {
    testing::internal::CaptureStdout();
    console::set_text_mode();
    console::print(" \376 Initializing %s %d.%d\n", "PrometheusTrueColor", 0, 61);
    const std::string long_text(2000, 'x');
    console::print("%s|", long_text.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, " \xFE Initializing PrometheusTrueColor 0.61\n" + long_text + "|");
}

// A pseudo-terminal whose slave side stands for the user's terminal.
struct Pty {
    int master = -1, slave = -1;
    termios modes{};

    Pty() {
        termios initial{};
        cfmakeraw(&initial);
        // Canonical with echo, as a shell leaves it, and two settings no
        // default has, so "put back" cannot pass by coincidence.
        initial.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
        initial.c_iflag |= ICRNL;
        initial.c_cc[VERASE] = 0x08;
        initial.c_cc[VKILL] = 0x0B;
        if (openpty(&master, &slave, nullptr, &initial, nullptr) != 0) return;
        tcgetattr(slave, &modes);
    }
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }

    termios now() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
    bool in_raw_mode() const { return (now().c_lflag & ICANON) == 0; }
    void send(const std::string& bytes) const {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::string echoed() const {
        std::string out;
        char buffer[256];
        pollfd watch{master, POLLIN, 0};
        while (poll(&watch, 1, 20) > 0) {
            const ssize_t count = read(master, buffer, sizeof buffer);
            if (count <= 0) break;
            out.append(buffer, static_cast<std::size_t>(count));
        }
        return out;
    }
};

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool wait_until(const std::function<bool()>& condition) {
    for (int i = 0; i < 400; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The keys are sent once the wait has switched the terminal to raw mode, as
// a person types at the prompt; what is left over waits for the next read.
TEST(Keystroke, TerminalKeysGiveBiosCharacterCodes) {
    const struct {
        const char* what;
        std::string typed;
        std::vector<int> codes;  // one read per code
    } cases[] = {
        {"letter", "a", {'a'}},
        {"Enter", "\r", {13}},
        {"Escape alone", "\x1b", {27}},
        {"cursor up", "\x1b[A", {0}},
        {"F1 (SS3)", "\x1bOP", {0}},
        {"F5 (CSI with parameter)", "\x1b[15~", {0}},
        {"a sequence is consumed whole", "\x1b[1;5Cb", {0, 'b'}},
        {"Alt+x", "\x1bx", {0}},
        {"UTF-8 character is one key", "\xC3\xA9z", {0xC3, 'z'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pty pty;
        ASSERT_GE(pty.slave, 0);
        std::vector<int> codes;
        for (std::size_t i = 0; i < c.codes.size(); ++i) {
            auto key = std::async(std::launch::async, [&] { return console::read_keystroke(pty.slave); });
            if (i == 0) {
                ASSERT_TRUE(wait_until([&] { return pty.in_raw_mode(); }));
                pty.send(c.typed);
            }
            codes.push_back(key.get());
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_TRUE(same_modes(pty.now(), pty.modes)) << "terminal modes not put back";
        EXPECT_EQ(pty.echoed(), "") << "the key was echoed";
    }
}

// The set-up menu reads whole key presses, escape sequences and all, with
// Ctrl+C as a key; a sequence longer than its buffer is still consumed whole.
TEST(RawKeys, KeyPressesComeWholeWithCtrlCAsAKey) {
    const struct {
        const char* what;
        std::string typed;
        std::vector<std::string> presses;  // one read per press, each into 4 bytes
    } cases[] = {
        {"letters one at a time", "ab", {"a", "b"}},
        {"cursor down then Enter", "\x1b[B\r", {"\x1b[B", "\r"}},
        {"Escape alone", "\x1b", {"\x1b"}},
        {"SS3 key", "\x1bOA", {"\x1bOA"}},
        {"Ctrl+C", "\x03", {"\x03"}},
        {"long sequence cut to the buffer", "\x1b[15;5~x", {"\x1b[15", "x"}},
        {"UTF-8 character", "\xC3\xA9", {"\xC3\xA9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pty pty;
        ASSERT_GE(pty.slave, 0);
        std::vector<std::string> presses;
        {
            const console::RawMode raw(pty.slave, console::CtrlC::is_key);
            ASSERT_TRUE(raw.active());
            EXPECT_EQ(pty.now().c_lflag & ISIG, 0u) << "Ctrl+C would end the program";
            pty.send(c.typed);
            for (std::size_t i = 0; i < c.presses.size(); ++i) {
                uint8_t bytes[4];
                const std::size_t count = console::read_key_press(pty.slave, bytes);
                presses.emplace_back(reinterpret_cast<const char*>(bytes), count);
            }
        }
        EXPECT_EQ(presses, c.presses);
        EXPECT_TRUE(same_modes(pty.now(), pty.modes)) << "terminal modes not put back";
    }
}

TEST(Keystroke, PipedInputGivesOneByteAndEndOfInputStarts) {
    const struct {
        std::string input;
        int code;
    } cases[] = {{"x", 'x'}, {"\x1b", 27}, {"\x1b[A", 27}, {"", 0}};
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
        close(fds[1]);
        EXPECT_EQ(console::read_keystroke(fds[0]), c.code) << "input of " << c.input.size() << " bytes";
        close(fds[0]);
    }
}

void enter_raw_mode() {
    termios raw{};
    tcgetattr(STDIN_FILENO, &raw);
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

// The process is left in raw mode as if the key wait were interrupted; the
// guard must put the user's modes back however the process ends.
TEST(TerminalGuardDeathTest, PutsModesBackOnSignalsAndExit) {
    const struct {
        const char* what;
        int signal_number;  // 0: a normal exit(0)
        int exit_code;
    } cases[] = {
        {"SIGINT", SIGINT, 1}, {"SIGTERM", SIGTERM, 1}, {"SIGHUP", SIGHUP, 1}, {"exit", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pty pty;
        ASSERT_GE(pty.slave, 0);
        EXPECT_EXIT(
            {
                dup2(pty.slave, STDIN_FILENO);
                console::guard_terminal();
                enter_raw_mode();
                if (c.signal_number != 0) raise(c.signal_number);
                std::exit(0);
            },
            testing::ExitedWithCode(c.exit_code), "");
        EXPECT_TRUE(same_modes(pty.now(), pty.modes));
    }
}

TEST(TerminalGuardDeathTest, LeavesIgnoredSignalsIgnored) {
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);  // as nohup starts a program
            console::guard_terminal();
            raise(SIGHUP);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
