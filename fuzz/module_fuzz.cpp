// Fuzz target: a module file through the sound layer's loader, which parses
// it with libopenmpt and collects the synchronisation commands of every
// pattern row, then a quarter second of playback, during which the player
// looks each row that begins up in that table. Every row of the table is
// read back, and lookups just outside it must come back empty.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/sound/module_data.h"
#include "platform/sound/player.h"
#include "platform/sound/sound_library.h"

namespace {

constexpr int sample_rate = 22050;
constexpr int periods_played = 18;  // 70 Hz periods: about a quarter second

void check_table(const sound::SyncTable& table) {
    const auto patterns = static_cast<int32_t>(table.pattern_first_row.size());
    std::size_t seen = 0;
    for (int32_t pattern = 0; pattern < patterns; ++pattern) {
        const auto rows = static_cast<int32_t>(table.pattern_rows[pattern]);
        for (int32_t row = 0; row < rows; ++row) seen += table.at(pattern, row).size();
        if (!table.at(pattern, rows).empty() || !table.at(pattern, -1).empty()) __builtin_trap();
    }
    if (!table.at(patterns, 0).empty() || !table.at(-1, 0).empty()) __builtin_trap();
    if (seen != table.size()) __builtin_trap();
}

void play(const sound::Module& module) {
    auto player = sound::ModulePlayer::start(module, sample_rate, 2, true);
    if (!player) return;
    std::vector<int16_t> audio;
    uint64_t rendered = 0;
    for (uint64_t period = 1; period <= periods_played; ++period) {
        sound::PeriodEvents events;
        const uint64_t end = sound::period_end_sample(period, sample_rate, sound::default_timer_rate_millihertz);
        audio.assign((end - rendered) * 2, 0);
        player->render(audio.data(), end - rendered, events);
        rendered = end;
        if (events.sync_count < 0 || events.sync_count > sound::max_syncs_per_period) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = zandrik_fuzz::write_scratch_file("FUZZ.XM", data, size);
    sound::Module* module = sound::load_module(path.c_str());
    if (module == nullptr) return 0;
    check_table(module->syncs);
    if (module->restart_position < 0 ||
        (module->order_count > 0 && module->restart_position >= module->order_count))
        __builtin_trap();
    play(*module);
    sound::free_module(module);
    return 0;
}
