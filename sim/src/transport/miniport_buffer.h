// A miniport request buffer as a driver sees it: the SRB_IO_CONTROL header
// (28 bytes) and the payload after it, with little-endian fields. The driver
// answers in the same buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/device_control.h"

namespace sim {

class MiniportBuffer {
public:
    static constexpr size_t kHeader = 28;
    static constexpr size_t kControlCode = 16;
    static constexpr size_t kReturnCode = 20;
    static constexpr size_t kLength = 24;

    // The request's buffer as the driver answers in it: the input, cut or
    // padded with zeros to the output buffer's size.
    explicit MiniportBuffer(const ControlRequest& request) : bytes_(request.input) {
        bytes_.resize(request.outputCapacity, 0);
    }
    // A buffer carried inside another request.
    explicit MiniportBuffer(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    size_t size() const { return bytes_.size(); }
    uint32_t controlCode() const { return static_cast<uint32_t>(get(kControlCode, 4)); }
    // Payload bytes the header announces; never more than the buffer holds.
    size_t payloadLength() const {
        return size() < kHeader ? 0 : std::min<size_t>(get(kLength, 4), size() - kHeader);
    }
    void setReturnCode(uint32_t code) { put(kReturnCode, code, 4); }

    // Little-endian fields by their offset from the start of the buffer.
    uint64_t get(size_t offset, size_t width) const {
        uint64_t value = 0;
        for (size_t i = width; i > 0; --i) {
            value = (value << 8) | byte(offset + i - 1);
        }
        return value;
    }
    void put(size_t offset, uint64_t value, size_t width) {
        for (size_t i = 0; i < width && offset + i < bytes_.size(); ++i) {
            bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    // Big-endian fields (SAS addresses).
    uint64_t getBig(size_t offset, size_t width) const {
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            value = (value << 8) | byte(offset + i);
        }
        return value;
    }
    void putBig(size_t offset, uint64_t value, size_t width) {
        for (size_t i = 0; i < width && offset + i < bytes_.size(); ++i) {
            bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
        }
    }
    // A NUL-terminated text in a field of `width` bytes, cut to fit.
    void putText(size_t offset, const std::string& text, size_t width) {
        for (size_t i = 0; i < width && offset + i < bytes_.size(); ++i) {
            bytes_[offset + i] = i + 1 < width && i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
        }
    }
    uint8_t byte(size_t offset) const { return offset < bytes_.size() ? bytes_[offset] : 0; }
    std::vector<uint8_t> slice(size_t offset, size_t length) const {
        if (offset >= bytes_.size()) {
            return {};
        }
        const size_t end = offset + std::min(length, bytes_.size() - offset);
        return {bytes_.begin() + static_cast<std::ptrdiff_t>(offset), bytes_.begin() + static_cast<std::ptrdiff_t>(end)};
    }
    // The bytes that fit from `offset` on; the rest is dropped.
    void write(size_t offset, const std::vector<uint8_t>& data) {
        if (offset < bytes_.size()) {
            std::copy_n(data.begin(), std::min(data.size(), bytes_.size() - offset),
                        bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
        }
    }
    void clear(size_t offset, size_t length) {
        if (offset < bytes_.size()) {
            std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), std::min(length, bytes_.size() - offset),
                        0);
        }
    }

    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace sim
