// What a part carries from one frame to the next, as a byte record: each
// part's save appends its plain records and buffers, its restore reads them
// back in the same order. Checkpoints of the show are made of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

using PartState = std::vector<uint8_t>;

// Appends records and buffers to a state.
struct StateWriter {
    PartState& bytes;

    void put_bytes(const void* data, std::size_t size) {
        const auto* first = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), first, first + size);
    }
    template <class T>
    void put(const T& record) {
        static_assert(std::is_trivially_copyable_v<T>);
        put_bytes(&record, sizeof record);
    }
};

// Reads them back; a read past the end leaves its target as it was and
// marks the reader failed, so a state of the wrong shape is caught, not used.
struct StateReader {
    const PartState& bytes;
    std::size_t offset = 0;
    bool failed = false;

    void get_bytes(void* data, std::size_t size) {
        if (failed || size > bytes.size() - offset) {
            failed = true;
            return;
        }
        std::memcpy(data, bytes.data() + offset, size);
        offset += size;
    }
    template <class T>
    void get(T& record) {
        static_assert(std::is_trivially_copyable_v<T>);
        get_bytes(&record, sizeof record);
    }
    // Everything read, nothing left over.
    bool complete() const { return !failed && offset == bytes.size(); }
};
