// IOCTL_SCSI_MINIPORT buffers built as a caller builds them: the 28-byte
// header, and the CISS controller pass-through (a 120-byte request, then the
// data area).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/io_control.h"
#include "platform/miniport.h"
#include "platform/error.h"

namespace storagetest {

using Address = std::array<uint8_t, 8>;
constexpr uint32_t kRead = 1, kWrite = 2, kNoData = 4;

// The pass-through buffer as a caller lays it out: header, 120-byte request,
// data area.
struct Reply {
    BOOL ok = FALSE;
    DWORD error = 0;
    uint32_t returnCode = 0;
    uint8_t scsiStatus = 0;
    uint16_t commandStatus = 0;
    uint32_t residual = 0;       // the transfer's bytes the device did not move
    std::vector<uint8_t> sense;  // the 40-byte sense area
    std::vector<uint8_t> data;   // the data area
};

inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}
inline void putLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

inline std::vector<uint8_t> header(const char* signature, uint32_t controlCode, size_t total) {
    std::vector<uint8_t> b(total, 0);
    putLe32(b, 0, 28);
    std::memcpy(&b[4], signature, std::strlen(signature));
    putLe32(b, 12, 180);
    putLe32(b, 16, controlCode);
    putLe32(b, 24, static_cast<uint32_t>(total - 28));
    return b;
}

inline std::vector<uint8_t> exchange(HANDLE h, std::vector<uint8_t> b, BOOL* ok, DWORD* error) {
    DWORD returned = 0;
    *ok = DeviceIoControl(h, IOCTL_SCSI_MINIPORT, b.data(), static_cast<DWORD>(b.size()), b.data(),
                          static_cast<DWORD>(b.size()), &returned, nullptr);
    *error = *ok ? 0 : GetLastError();
    return b;
}

inline Reply cissPassThrough(HANDLE h, const Address& address, std::vector<uint8_t> cdb, uint32_t direction,
                      size_t dataLength, std::vector<uint8_t> dataOut = {}) {
    std::vector<uint8_t> b = header("BRLCISS", 2, 148 + dataLength);
    std::copy(address.begin(), address.end(), b.begin() + 28);
    b[36] = 180;
    b[38] = static_cast<uint8_t>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), b.begin() + 40);
    putLe32(b, 56, direction);
    std::copy(dataOut.begin(), dataOut.end(), b.begin() + 148);
    Reply r;
    b = exchange(h, std::move(b), &r.ok, &r.error);
    r.returnCode = le32(b, 20);
    r.scsiStatus = b[76];
    r.commandStatus = static_cast<uint16_t>(b[78] | b[79] << 8);
    r.residual = le32(b, 80);
    r.sense.assign(b.begin() + 92, b.begin() + 132);
    r.data.assign(b.begin() + 148, b.end());
    return r;
}


} // namespace storagetest
