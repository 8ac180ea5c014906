// zandrik-inspect: reads the demo's data files with the demo's own loaders and
// prints what they hold. One subcommand per kind of file.
#include <cstdio>
#include <cstring>

#include "shell/fatal.h"

int inspect_scene(int argc, char** argv);    // inspect_scene.cpp
int inspect_archive(int argc, char** argv);  // inspect_archive.cpp
int inspect_module(int argc, char** argv);   // inspect_module.cpp
int inspect_show(int argc, char** argv);     // inspect_show.cpp

namespace {

struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);  // argv[0] is the subcommand's name
    const char* usage;
};

const Subcommand subcommands[] = {
    {"scene", inspect_scene, "scene FILE [--json] [--png OUT --tick N]"},
    {"archive", inspect_archive, "archive [--json] [--png DIR]"},
    {"module", inspect_module, "module [FILE] [--json]"},
    {"show", inspect_show, "show [--json] [--from POS] [--to POS]"},
};

int usage() {
    std::fprintf(stderr, "usage:\n");
    for (const Subcommand& command : subcommands)
        std::fprintf(stderr, "  zandrik-inspect %s\n", command.usage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    report_through_shell();  // the loaders' lines and errors as the demo prints them
    for (const Subcommand& command : subcommands)
        if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 1, argv + 1);
    std::fprintf(stderr, "zandrik-inspect: unknown subcommand '%s'\n", argv[1]);
    return usage();
}
