// An ATA command sent with IOCTL_ATA_PASS_THROUGH_DIRECT, as the component
// sends one to a drive that takes ATA commands directly.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ata_pass_through.h"
#include "platform/error.h"
#include "platform/io_control.h"

namespace atatest {

struct Exchange {
    BOOL ok = FALSE;
    DWORD error = 0;
    DWORD returned = 0;
    ATA_PASS_THROUGH_DIRECT record{};
    std::vector<uint8_t> data;
};

// current: features, count, LBA low, mid, high, device, command;
// previous: the high-order bytes of a 48-bit command. `address` (path,
// target, LUN) for an adapter's object.
inline Exchange send(HANDLE h, USHORT flags, std::array<uint8_t, 8> current, std::array<uint8_t, 8> previous,
                     std::vector<uint8_t> data, std::array<UCHAR, 3> address = {}) {
    ATA_PASS_THROUGH_DIRECT r{};
    r.Length = sizeof r;
    r.AtaFlags = flags;
    r.PathId = address[0];
    r.TargetId = address[1];
    r.Lun = address[2];
    r.DataTransferLength = static_cast<ULONG>(data.size());
    r.TimeOutValue = 10;
    r.DataBuffer = data.empty() ? nullptr : data.data();
    std::memcpy(r.CurrentTaskFile, current.data(), 8);
    std::memcpy(r.PreviousTaskFile, previous.data(), 8);
    Exchange e;
    e.ok = DeviceIoControl(h, IOCTL_ATA_PASS_THROUGH_DIRECT, &r, sizeof r, &r, sizeof r, &e.returned, nullptr);
    e.error = e.ok ? 0 : GetLastError();
    e.record = r;
    e.data = std::move(data);
    return e;
}

constexpr USHORT kIn = ATA_FLAGS_DRDY_REQUIRED | ATA_FLAGS_48BIT_COMMAND | ATA_FLAGS_DATA_IN;
constexpr USHORT kOut = ATA_FLAGS_DRDY_REQUIRED | ATA_FLAGS_48BIT_COMMAND | ATA_FLAGS_DATA_OUT;

} // namespace atatest
