// The sync hand-over: one 16-bit atomic, bit 8 the flag, bits 0..7 the value.
#include "shell/sync.h"

#include <atomic>

namespace {

// Flag and value share one atomic word, so a reader never sees one without the other; a second
// delivery before take_sync replaces the first.
constexpr uint16_t arrived_bit = 0x100;
constexpr uint16_t value_bits = 0xFF;

std::atomic<uint16_t> pending_sync{0};
std::atomic<uint32_t> taken_count{0};

}  // namespace

void deliver_sync(uint8_t value) { pending_sync.store(static_cast<uint16_t>(arrived_bit | value)); }

Sync take_sync() {
    // Reading and clearing are one step, so no delivery slips between them. 0x100 is an arrived 0,
    // unlike an empty 0.
    const uint16_t taken = pending_sync.exchange(0);
    const bool arrived = (taken & arrived_bit) != 0;
    if (arrived) taken_count.fetch_add(1);
    return {arrived, static_cast<uint8_t>(taken & value_bits)};
}

void drop_sync() { pending_sync.store(0); }

bool sync_waiting() { return (pending_sync.load() & arrived_bit) != 0; }

uint32_t syncs_taken() { return taken_count.load(); }
