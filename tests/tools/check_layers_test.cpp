// scripts/check-layers on small trees: an include of a layer the folder does
// not use fails with the file, the line and the rule; allowed ones pass.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace {

using program_test::TempDir;

// Runs the layer checker script on small source trees written for the purpose and compares its
// exit code and messages with what each case expects. A case lists its files; check() writes them
// into a temporary tree together with the rules, then starts the script on that tree.
struct Source {
    const char* path;  // inside the tree
    const char* text;
};

struct Case {
    const char* what;
    std::vector<Source> sources;
    int exit_code;
    const char* output;  // on standard error; empty: nothing
};

// One line per layer: its name, then the layers it may include. Uses are spelled out, not
// inherited: parts names shell as well as engine. The folder "other" has no line and so belongs to
// no layer.
constexpr const char* rules = "shell: \nengine: shell\nparts: engine shell\n";

program_test::Result check(const TempDir& tree, const std::vector<Source>& sources) {
    // The folders must exist before the files are written into them; all four are made for each
    // case, whether it uses them or not.
    for (const char* folder : {"shell", "engine", "parts", "other"})
        mkdir(tree.file(folder).c_str(), 0755);
    for (const Source& source : sources) {
        const std::string text = source.text;
        program_test::write_file(tree.file(source.path), std::vector<uint8_t>(text.begin(), text.end()));
    }
    const std::string text = rules;
    program_test::write_file(tree.file("layers.txt"), std::vector<uint8_t>(text.begin(), text.end()));
    program_test::Command command;
    command.program = std::string(ZANDRIK_SOURCE_DIR) + "/scripts/check-layers";
    command.args = {tree.path(), tree.file("layers.txt")};
    command.time_limit_ms = 20000;
    return program_test::run(command, "");
}

TEST(CheckLayers, HoldsEveryIncludeToItsFoldersRule) {
    // The expected line numbers count blank lines and other includes, hence the 3 in the first
    // case. The third case has spaces around the "#", and parts/q.h is never created: an include
    // is judged by its path alone.
    const Case cases[] = {
        {"a lower layer including a higher one",
         {{"parts/p.h", ""}, {"engine/e.cpp", "#include <cmath>\n\n#include \"parts/p.h\"\n"}},
         1,
         "engine/e.cpp:3: layer engine may not include \"parts/p.h\" (layer parts); engine uses shell\n"},
        {"the same reached by a relative path",
         {{"parts/p.h", ""}, {"engine/e.cpp", "#include \"../parts/p.h\"\n"}},
         1,
         "engine/e.cpp:1: layer engine may not include \"../parts/p.h\" (layer parts); engine uses shell\n"},
        {"a layer with no uses at all",
         {{"engine/e.h", ""}, {"shell/s.cpp", "  #  include \"engine/e.h\"\n"}},
         1,
         "shell/s.cpp:1: layer shell may not include \"engine/e.h\" (layer engine); shell uses nothing\n"},
        {"its own folder and the layers below",
         {{"shell/s.h", ""},
          {"engine/e.h", ""},
          {"parts/p.cpp", "#include \"parts/q.h\"\n#include \"engine/e.h\"\n#include \"shell/s.h\"\n"}},
         0,
         ""},
        {"headers outside every layer",
         {{"engine/e.cpp", "#include \"other/x.h\"\n#include \"gtest/gtest.h\"\n#include <SDL.h>\n"}},
         0,
         ""},
    };
    for (const Case& c : cases) {
        // A new tree per case, since cases reuse names such as engine/e.cpp and a file left over
        // would be checked again.
        TempDir tree;
        const program_test::Result result = check(tree, c.sources);
        EXPECT_TRUE(result.exited) << c.what;
        EXPECT_EQ(result.exit_code, c.exit_code) << c.what << "\n" << result.err;
        // Compares the whole of standard error, so an extra complaint fails the test as a missing
        // one does.
        EXPECT_EQ(result.err, c.output) << c.what;
    }
}

}  // namespace
