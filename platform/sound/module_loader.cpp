// Loading a module: the whole file is read (size checked first), libopenmpt
// is asked whether it is a module it can play, and the synchronisation
// commands are collected from the pattern data it parsed.
//
// The synchronisation command is XM effect 'W' (number 32), which FastTracker 2
// ignores. libopenmpt keeps it as its internal placeholder command and formats
// it as "W"; in other formats "W" means a real effect, so only XM files have
// synchronisation commands.
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/sound/module_data.h"
#include "platform/sound/sound_library.h"

namespace sound {
namespace {

constexpr char xm_signature[] = "Extended Module: ";
constexpr std::size_t xm_signature_length = sizeof(xm_signature) - 1;
constexpr std::size_t xm_restart_offset = 66;
constexpr std::size_t xm_version_offset = 58;
constexpr std::size_t xm_header_offset = 60;  // the header's own size, then its fields
constexpr std::size_t xm_channel_count_offset = 68;
constexpr std::size_t xm_pattern_count_offset = 70;
constexpr std::size_t xm_instrument_count_offset = 72;
constexpr std::size_t xm_pattern_rows_offset = 5;  // in a pattern's header
constexpr uint16_t xm_version_patterns_first = 0x0104;

// FastTracker 2's own limits. libopenmpt takes far more (4000 patterns of
// 1024 rows in 127 channels), and a few kilobytes of empty patterns that ask
// for that much take it gigabytes and the sync table seconds.
constexpr uint32_t xm_max_channels = 32;
constexpr uint32_t xm_max_patterns = 256;
constexpr uint32_t xm_max_rows = 256;
constexpr uint32_t xm_max_instruments = 128;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The file's bytes, or an empty vector when it cannot be read whole.
std::vector<uint8_t> read_file(const char* file_name) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(file_name, "rb"));
    if (!file) return {};
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return {};
    const long size = std::ftell(file.get());
    if (size <= 0 || static_cast<unsigned long>(size) > max_module_file_size) return {};
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) return {};
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return {};
    return bytes;
}

struct OpenmptDeleter {
    void operator()(openmpt_module* module) const { openmpt_module_destroy(module); }
};
using OpenmptModule = std::unique_ptr<openmpt_module, OpenmptDeleter>;

bool is_sync_command(openmpt_module* module, int32_t pattern, int32_t row, int32_t channel) {
    if (openmpt_module_get_pattern_row_channel_command(module, pattern, row, channel,
                                                       OPENMPT_MODULE_COMMAND_EFFECT) == 0)
        return false;
    const char* text = openmpt_module_format_pattern_row_channel_command(module, pattern, row, channel,
                                                                         OPENMPT_MODULE_COMMAND_EFFECT);
    const bool sync = text != nullptr && std::strcmp(text, "W") == 0;
    openmpt_free_string(text);
    return sync;
}

SyncTable collect_syncs(openmpt_module* module, bool is_xm) {
    SyncTable table;
    const int32_t patterns = std::max<int32_t>(openmpt_module_get_num_patterns(module), 0);
    const int32_t channels = std::max<int32_t>(openmpt_module_get_num_channels(module), 0);
    table.pattern_first_row.reserve(patterns);
    table.pattern_rows.reserve(patterns);
    for (int32_t pattern = 0; pattern < patterns; ++pattern) {
        const int32_t rows = std::max<int32_t>(openmpt_module_get_pattern_num_rows(module, pattern), 0);
        table.pattern_first_row.push_back(static_cast<uint32_t>(table.row_begin.size()));
        table.pattern_rows.push_back(static_cast<uint32_t>(rows));
        for (int32_t row = 0; row < rows; ++row) {
            table.row_begin.push_back(static_cast<uint32_t>(table.arguments.size()));
            if (!is_xm) continue;
            for (int32_t channel = 0; channel < channels; ++channel) {
                if (!is_sync_command(module, pattern, row, channel)) continue;
                table.arguments.push_back(openmpt_module_get_pattern_row_channel_command(
                    module, pattern, row, channel, OPENMPT_MODULE_COMMAND_PARAMETER));
            }
        }
    }
    table.row_begin.push_back(static_cast<uint32_t>(table.arguments.size()));
    return table;
}

bool is_xm_file(std::span<const uint8_t> file) {
    return file.size() >= xm_signature_length && std::memcmp(file.data(), xm_signature, xm_signature_length) == 0;
}

// Little-endian fields of a file that may end anywhere: a field past the end reads as cut.
struct FieldReader {
    std::span<const uint8_t> file;
    bool cut = false;
    uint32_t u16(uint64_t at) {
        if (at + 2 > file.size()) {
            cut = true;
            return 0;
        }
        return static_cast<uint32_t>(file[at] | file[at + 1] << 8);
    }
    uint32_t u32(uint64_t at) { return u16(at) | u16(at + 2) << 16; }
};

// True when an XM file asks for more channels, patterns, rows or instruments
// than FastTracker 2 allows, or when a version 1.04 file ends before what its
// header, patterns and instruments say it holds: libopenmpt would play such a
// file as far as it goes, silence for the rest, where the show needs the
// whole song. Either is refused like a file that is no module. The layout of
// other versions is left to libopenmpt.
bool xm_refused(std::span<const uint8_t> file) {
    FieldReader read{file};
    const uint32_t channels = read.u16(xm_channel_count_offset);
    const uint32_t patterns = read.u16(xm_pattern_count_offset);
    const uint32_t instruments = read.u16(xm_instrument_count_offset);
    if (read.cut || channels > xm_max_channels || patterns > xm_max_patterns || instruments > xm_max_instruments)
        return true;
    if (read.u16(xm_version_offset) != xm_version_patterns_first) return false;
    uint64_t at = xm_header_offset + read.u32(xm_header_offset);
    for (uint32_t p = 0; p < patterns && !read.cut; ++p) {
        if (read.u16(at + xm_pattern_rows_offset) > xm_max_rows) return true;
        at += read.u32(at) + read.u16(at + 7);  // header length, then the packed data's size
    }
    for (uint32_t i = 0; i < instruments && !read.cut && at <= file.size(); ++i) {
        const uint64_t start = at;
        const uint32_t samples = read.u16(start + 27);
        at = start + read.u32(start);
        if (samples == 0) continue;
        const uint32_t sample_header_size = read.u32(start + 29);
        if (sample_header_size == 0) return false;  // no layout to follow
        uint64_t data_bytes = 0;
        for (uint32_t s = 0; s < samples && !read.cut && at <= file.size(); ++s, at += sample_header_size)
            data_bytes += read.u32(at);  // each sample header starts with its data's length
        at += data_bytes;
    }
    return read.cut || at > file.size();
}

}  // namespace

std::span<const uint8_t> SyncTable::at(int32_t pattern, int32_t row) const {
    if (pattern < 0 || static_cast<std::size_t>(pattern) >= pattern_first_row.size()) return {};
    if (row < 0 || static_cast<uint32_t>(row) >= pattern_rows[pattern]) return {};
    const uint32_t index = pattern_first_row[pattern] + static_cast<uint32_t>(row);
    const uint32_t begin = row_begin[index];
    const uint32_t end = row_begin[index + 1];
    return {arguments.data() + begin, end - begin};
}

int32_t read_xm_restart_position(std::span<const uint8_t> file, int32_t order_count) {
    if (!is_xm_file(file) || file.size() < xm_restart_offset + 2) return 0;
    const int32_t restart = file[xm_restart_offset] | (file[xm_restart_offset + 1] << 8);
    return restart < order_count ? restart : 0;
}

Module* load_module(const char* file_name) {
    if (file_name == nullptr) return nullptr;
    std::vector<uint8_t> bytes = read_file(file_name);
    if (bytes.empty()) return nullptr;
    if (is_xm_file(bytes) && xm_refused(bytes)) return nullptr;

    OpenmptModule parsed(openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                            nullptr, openmpt_error_func_ignore, nullptr, nullptr,
                                                            nullptr, nullptr));
    if (!parsed) return nullptr;

    auto module = std::make_unique<Module>();
    const bool is_xm = is_xm_file(bytes);
    module->syncs = collect_syncs(parsed.get(), is_xm);
    module->order_count = std::max<int32_t>(openmpt_module_get_num_orders(parsed.get()), 0);
    module->restart_position = is_xm ? read_xm_restart_position(bytes, module->order_count) : 0;
    module->file = std::move(bytes);
    return module.release();
}

void free_module(Module* module) { delete module; }

}  // namespace sound
