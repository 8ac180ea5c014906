// zandrik-inspect: reads the demo's data files with the demo's own loaders and
// prints what they hold. One subcommand per kind of file; each reads its own
// options and answers its own --help.
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/command_line.h"
#include "shell/fatal.h"

int inspect_scene(int argc, char** argv);    // inspect_scene.cpp
int inspect_archive(int argc, char** argv);  // inspect_archive.cpp
int inspect_module(int argc, char** argv);   // inspect_module.cpp
int inspect_show(int argc, char** argv);     // inspect_show.cpp

namespace {

struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);  // argv[0] is the subcommand's name
    const char* summary;
};

const Subcommand subcommands[] = {
    {"scene", inspect_scene, "the slot tree, objects, materials, lights and tracks of a 3DS file"},
    {"archive", inspect_archive, "the 27 pictures of zandrik.dat through the demo's own decoder"},
    {"module", inspect_module, "orders, channels, instruments and the cue sheet of the soundtrack"},
    {"show", inspect_show, "the show on the offline clock measured per song position"},
};

constexpr const char* program = "zandrik-inspect";

void print_usage() {
    std::printf("Usage: %s COMMAND [OPTION]...\n"
                "Reads the demo's data files with the demo's own loaders and prints what they hold.\n\n"
                "Commands:\n",
                program);
    for (const Subcommand& command : subcommands) std::printf("  %-9s %s\n", command.name, command.summary);
    std::printf("\n  --help    show this help and exit\n  --version show the version and exit\n\n"
                "'%s COMMAND --help' shows the options of a command.\n"
                "Exit status: 0 when the file was read, 1 when it could not be, 2 for a wrong command line.\n",
                program);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return command_line::report_bad_usage(program, "missing COMMAND (scene, archive, module or show)");
    report_through_shell();  // the loaders' lines and errors as the demo prints them
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        print_usage();
        return 0;
    }
    if (first == "--version") {
        std::printf("%s (zandrik) %s\n", program, command_line::project_version());
        return 0;
    }
    for (const Subcommand& command : subcommands)
        if (first == command.name) return command.run(argc - 1, argv + 1);
    return command_line::report_bad_usage(program, "unknown command '" + first + "'");
}
