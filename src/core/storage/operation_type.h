#pragma once
// The kind of a queued backend write, stored as one byte: its position.

#include <cstdint>
#include <optional>

namespace storage {

enum class OperationType : std::uint8_t { create = 0, update = 1, delete_ = 2, like = 3, unlike = 4 };

// A byte that names no value, or a missing one, reads as create.
inline OperationType operationTypeFromByte(std::optional<std::uint8_t> byte) {
    if (!byte || *byte > std::uint8_t(OperationType::unlike)) return OperationType::create;
    return OperationType(*byte);
}

} // namespace storage
