// The built ZANDRIK.XM played by our own sound layer on the offline clock:
// the cues arrive exactly as the cue sheet wrote them, the song wraps to its
// start, and the rendered audio keeps its headroom.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <tuple>

#include "forge/composition.h"
#include "forge/cue_sheet.h"
#include "forge/forge.h"
#include "platform/sound/offline_audio.h"
#include "platform/sound/sound_library.h"

namespace {

struct Heard {
    std::vector<std::tuple<int, int, int>> cues;  // position, row, value
    std::vector<uint32_t> positions;               // one per timer period
    sound::Playback* playback = nullptr;
    int16_t peak = 0;
    double sum = 0;
    uint64_t samples = 0;
};
Heard* heard = nullptr;

void on_sync(uint32_t argument, uint32_t position, uint32_t row) {
    heard->cues.emplace_back(static_cast<int>(position), static_cast<int>(row), static_cast<int>(argument));
}

void on_status() {
    sound::PlayStatus status;
    sound::get_play_status(heard->playback, &status);
    heard->positions.push_back(status.position);
}

const std::string module_path = std::string(ZANDRIK_BIN_DIR) + "/ZANDRIK.XM";

TEST(SoundLayerPlaysTheSoundtrack, TheBuiltFileIsWhatTheForgeMakes) {
    std::ifstream file(module_path, std::ios::binary);
    ASSERT_TRUE(file) << module_path;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(bytes, forge_module());
}

TEST(SoundLayerPlaysTheSoundtrack, CuesArriveAsWrittenAndTheSongWraps) {
    Heard result;
    heard = &result;
    sound::OfflineSettings settings;
    settings.audio_sink = [&result](const int16_t* samples, std::size_t frames) {
        for (std::size_t i = 0; i < frames * 2; ++i) {
            result.peak = std::max<int16_t>(result.peak, static_cast<int16_t>(std::min(32767, std::abs(samples[i]))));
            result.sum += samples[i];
        }
        result.samples += frames * 2;
    };
    sound::set_offline_settings(settings);
    sound::startup();
    sound::detect_device();
    sound::initialise();
    sound::Module* module = sound::load_module(module_path.c_str());
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(sound::set_timer_callbacks(70000, nullptr, on_status));
    result.playback = sound::play_module(module, 1);
    ASSERT_NE(result.playback, nullptr);
    sound::set_sync_callback(result.playback, on_sync);
    // The whole song and one second into its second round.
    const double row_seconds = music::speed * 2.5 / music::bpm;  // XM ticks last 2.5 / BPM s
    double song_seconds = 0;
    for (int position = 0; position < music::song_length; ++position)
        song_seconds += music::position_rows(position) * row_seconds;
    const int periods = static_cast<int>(song_seconds * 70) + 70;
    for (int period = 0; period < periods; ++period) sound::wait_timer(0);
    sound::set_sync_callback(result.playback, nullptr);
    sound::stop_module(result.playback);
    sound::free_module(module);
    sound::remove_timer_callbacks();
    sound::close();
    sound::set_offline_settings({});
    heard = nullptr;

    std::vector<std::tuple<int, int, int>> written;
    for (const music::Cue& cue : music::cue_sheet()) written.emplace_back(cue.position, cue.row, cue.value);
    // The second round has not reached its first cue yet.
    EXPECT_EQ(result.cues, written);

    ASSERT_FALSE(result.positions.empty());
    EXPECT_EQ(*std::max_element(result.positions.begin(), result.positions.end()), 39u);
    EXPECT_EQ(result.positions.back(), 0u) << "the song goes on from its restart position";

    // At most -1 dBFS, and centred.
    EXPECT_LE(result.peak, static_cast<int16_t>(32767 * std::pow(10.0, -1.0 / 20)));
    EXPECT_LT(std::abs(result.sum / static_cast<double>(result.samples)), 0.002 * 32768);
}

}  // namespace
