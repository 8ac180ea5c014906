// The song's positions and their start times, read from the module before the show runs.
#include "tools/capture_song.h"

#include <libopenmpt/libopenmpt.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/sound/module_data.h"

// Loads the whole module file into memory, lets libopenmpt parse it and records when each entry of
// the order list begins; position_seconds then answers from that table without the module. The
// caller's timing is left untouched until the module has loaded, and a module with no positions
// also returns false.
bool read_song_timing(const std::string& path, SongTiming& timing) {
    // The sound layer refuses bigger files unread; so do we.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > sound::max_module_file_size) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                                nullptr, openmpt_error_func_ignore, nullptr,
                                                                nullptr, nullptr, nullptr);
    if (module == nullptr) return false;
    timing = SongTiming{};
    timing.positions = openmpt_module_get_num_orders(module);
    timing.length = openmpt_module_get_duration_seconds(module);
    // Seeking to row 0 of an order returns that point's time in seconds, so the table is filled
    // without rendering any sound.
    for (int position = 0; position < timing.positions; ++position)
        timing.position_start.push_back(openmpt_module_set_position_order_row(module, position, 0));
    openmpt_module_destroy(module);
    return timing.positions > 0;
}

double position_seconds(const SongTiming& timing, int position) {
    // Both range checks must precede the lookup, which is unchecked. Negative positions count as
    // the start of the song.
    if (position < 0) return 0;
    if (position >= timing.positions) return timing.length;
    return timing.position_start[static_cast<std::size_t>(position)];
}
