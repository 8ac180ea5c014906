// Fuzz target: one archive entry through load_pcx. The first input byte picks
// how the entry is decoded (pcx_calls.h), the rest is the entry itself,
// written as a one-entry archive. Pixels and palette get buffers of exactly
// the size asked for, so any write past them is an AddressSanitizer report.
// The only acceptable refusal is the decoder's own error line.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/pcx_calls.h"
#include "resources/pcx.h"

namespace {
constexpr const char* archive_name = "fuzz.dat";
constexpr uint32_t palette_bytes = 768;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zandrik_fuzz;
    if (size < 1) return 0;
    const PcxCall& call = pcx_calls[data[0] % pcx_call_count];
    const size_t entry_size = size - 1;
    write_scratch_file(archive_name, data + 1, entry_size);

    std::vector<uint8_t> pixels(call.pixel_count);
    std::unique_ptr<uint8_t[]> palette(call.palette ? new uint8_t[palette_bytes] : nullptr);
    try {
        load_pcx(archive_name, pixels.data(), palette.get(), call.pixel_count, 0,
                 static_cast<int32_t>(entry_size));
    } catch (const FatalEnd& end) {
        if (end.tag != "PCX" || end.message != "Error loading file" || end.detail != archive_name)
            unexpected_error(end);
        return 0;
    }
    // A decoded palette holds 6-bit components only.
    if (palette)
        for (uint32_t i = 0; i < palette_bytes; ++i)
            if (palette[i] > 63) __builtin_trap();
    return 0;
}
