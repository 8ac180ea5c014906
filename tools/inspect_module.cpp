// zandrik-inspect module [FILE]: the soundtrack as the show's sound layer reads
// it. Lists the order list, channels and instruments (through libopenmpt), and
// the cue sheet found by the layer's own 'W' extraction, each cue with its
// order, row, value and the time at which it is heard, in seconds and in
// 70 Hz ticks; --json prints the same as JSON.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sound/module_data.h"
#include "platform/sound/sound_library.h"
#include "shell/data_files.h"
#include "shell/command_line.h"
#include "tools/json_text.h"

namespace {

// One sync value with the place and time it was found at. Order and row count from 0, and a row
// that holds two values gives two of these with the same time.
struct HeardCue {
    int order, row, value;
    double seconds;
};

// Copies of everything that gets printed, so both printers work without the player or the loaded
// module.
struct Listing {
    std::string file;
    std::string title;
    int channels = 0;
    // Taken from the sound layer's module, while the other song data here comes from libopenmpt.
    int restart_position = 0;
    double duration = 0;
    std::vector<int> orders;
    std::vector<std::string> instruments;
    std::vector<HeardCue> cues;
};

// Rounds to the nearest tick: 1.5 s gives 105, and 0.01 s (0.7 of a tick) gives 1.
long ticks_at(double seconds) { return std::lround(seconds * 70.0); }

// Walks the order list once, as the song plays it, and collects the cues.
Listing read_listing(const std::string& file, const sound::Module& module) {
    // The player's log goes into a local string that is dropped, so its messages do not mix with
    // the listing.
    std::ostringstream log;
    // A second reading of the same file bytes, by libopenmpt. The constructor throws on data it
    // cannot read, and inspect_module catches that.
    openmpt::module player(module.file, log);
    Listing listing;
    listing.file = file;
    listing.title = player.get_metadata("title");
    listing.channels = player.get_num_channels();
    listing.restart_position = module.restart_position;
    listing.duration = player.get_duration_seconds();
    listing.instruments = player.get_instrument_names();
    for (int order = 0; order < player.get_num_orders(); ++order) {
        const int pattern = player.get_order_pattern(order);
        listing.orders.push_back(pattern);
        // An entry that names no existing pattern has no rows to search. It was recorded above all
        // the same, so an index into orders remains the order number.
        if (pattern < 0 || pattern >= player.get_num_patterns()) continue;
        for (int row = 0; row < player.get_pattern_num_rows(pattern); ++row) {
            // The sync values are stored by pattern, so a pattern played at two orders gives its
            // cues twice, with the times of both places.
            for (uint8_t value : module.syncs.at(pattern, row)) {
                // Moves the player to this row and takes the song time it returns. Rows without a
                // cue cost no seek.
                const double seconds = player.set_position_order_row(order, row);
                listing.cues.push_back({order, row, value, seconds});
            }
        }
    }
    return listing;
}

void print_text(const Listing& l) {
    std::printf("%s: \"%s\", %d channels, %zu orders, restart at %d, %.1f s\n", l.file.c_str(), l.title.c_str(),
                l.channels, l.orders.size(), l.restart_position, l.duration);
    std::printf("orders:");
    for (int pattern : l.orders) std::printf(" %d", pattern);
    std::printf("\ninstruments:\n");
    // Instruments are numbered from 1 here, while the JSON array leaves the number to the
    // position.
    for (size_t i = 0; i < l.instruments.size(); ++i) std::printf("  %2zu %s\n", i + 1, l.instruments[i].c_str());
    // The headings share the widths of the rows below: a cue value is four characters, 0x and two
    // digits, with an extra space to fill its column of five.
    std::printf("cues: %zu\n  %5s %3s %5s %9s %6s\n", l.cues.size(), "order", "row", "value", "seconds", "ticks");
    for (const HeardCue& c : l.cues)
        std::printf("  %5d %3d  0x%02X %9.3f %6ld\n", c.order, c.row, c.value, c.seconds, ticks_at(c.seconds));
}

// json_string supplies the quotes around the texts, so the formats have none. Cue values are
// decimal here: 0x1F in the text listing is 31.
void print_json(const Listing& l) {
    std::printf("{\n  \"file\": %s,\n  \"title\": %s,\n  \"channels\": %d,\n  \"restart_position\": %d,\n"
                "  \"duration_seconds\": %.3f,\n  \"orders\": [",
                json_string(l.file).c_str(), json_string(l.title).c_str(), l.channels, l.restart_position, l.duration);
    for (size_t i = 0; i < l.orders.size(); ++i) std::printf("%s%d", i ? ", " : "", l.orders[i]);
    std::printf("],\n  \"instruments\": [");
    for (size_t i = 0; i < l.instruments.size(); ++i) std::printf("%s%s", i ? ", " : "", json_string(l.instruments[i]).c_str());
    std::printf("],\n  \"cues\": [\n");
    for (size_t i = 0; i < l.cues.size(); ++i) {
        const HeardCue& c = l.cues[i];
        // JSON allows no comma after the last item, hence the test for a following one.
        std::printf("    {\"order\": %d, \"row\": %d, \"value\": %d, \"seconds\": %.3f, \"ticks\": %ld}%s\n", c.order,
                    c.row, c.value, c.seconds, ticks_at(c.seconds), i + 1 < l.cues.size() ? "," : "");
    }
    std::printf("  ]\n}\n");
}

}  // namespace

int inspect_module(int argc, char** argv) {
    bool json = false;
    std::string file;
    command_line::Parser parser({"zandrik-inspect module", "[FILE] [OPTION]...",
                                 "The soundtrack as the show's sound layer reads it: the order list, channels and "
                                 "instruments, and the cue sheet with each cue's order, row, value and the time at "
                                 "which it is heard, in seconds and 70 Hz ticks.",
                                 ""});
    parser.operand("FILE", "the module (default: ZANDRIK.XM beside the programs)", file, false);
    parser.flag("--json", "the same as JSON", json);
    int exit_code = 0;
    if (!parser.accept(argc, argv, exit_code)) return exit_code;
    // An empty name means that no operand was given, so the default can be set only after the
    // command line has been read.
    if (file.empty()) file = data_file_path("ZANDRIK.XM");
    // The reason a file cannot be opened comes first; only a file that opens
    // and still does not load is "not a module".
    std::FILE* probe = std::fopen(file.c_str(), "rb");
    if (probe == nullptr) return parser.failure(file + ": " + std::strerror(errno));
    std::fclose(probe);
    // This function owns the module from here on and has to free it on both ways out below.
    sound::Module* module = sound::load_module(file.c_str());
    if (module == nullptr) return parser.failure(file + ": not a module the sound layer can load");
    // The whole listing is gathered before the first line is printed, so an exception from
    // libopenmpt leaves standard output empty. The catch block frees the module before it returns.
    try {
        const Listing listing = read_listing(file, *module);
        json ? print_json(listing) : print_text(listing);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zandrik-inspect: %s: %s\n", file.c_str(), error.what());
        sound::free_module(module);
        return 1;
    }
    sound::free_module(module);
    return 0;
}
