// What the external attribute fetchers share: the command-log line that
// opens a fetch, the drive families they tell apart by the drive's
// interface, the identifiers of the log masks, and the bit and number
// readers the fetchers use at fixed places of their fixed-size replies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "os_common/installer/InstallerGlobals.h"
#include "os_common/logging/PrintInterface.h"

namespace hal::fetchers {

enum class DriveFamily { Sas, Sata, Nvme, Other };

// The family of a drive's interface, read through the cache (so a second
// fetch of the same drive asks nothing of the library).
template <class Cache>
DriveFamily driveFamily(Cache& cache, const std::string& id)
{
    const std::string value = cache.getAttribute(id, cache.PhysicalDriveAttrInterface);
    if (value == cache.PhysicalDriveAttrInterfaceValueSAS || value == cache.PhysicalDriveAttrInterfaceValueSSSAS) {
        return DriveFamily::Sas;
    }
    if (value == cache.PhysicalDriveAttrInterfaceValueSATA || value == cache.PhysicalDriveAttrInterfaceValueSSSATA) {
        return DriveFamily::Sata;
    }
    if (value == cache.PhysicalDriveAttrInterfaceValueNVME) return DriveFamily::Nvme;
    return DriveFamily::Other;
}

// The identifiers of a drive's log masks, by base address 0x00, 0x40, 0x80
// and 0xC0.
using LogMaskIdentifiers = std::array<const std::string*, 4>;

template <class Cache>
LogMaskIdentifiers gplLogMasks(const Cache& cache)
{
    return {&cache.PhysicalDriveAttrSuppGPLLogQWMask00, &cache.PhysicalDriveAttrSuppGPLLogQWMask40,
            &cache.PhysicalDriveAttrSuppGPLLogQWMask80, &cache.PhysicalDriveAttrSuppGPLLogQWMaskC0};
}

template <class Cache>
LogMaskIdentifiers smartLogMasks(const Cache& cache)
{
    return {&cache.PhysicalDriveAttrSuppSMARTLogQWMask00, &cache.PhysicalDriveAttrSuppSMARTLogQWMask40,
            &cache.PhysicalDriveAttrSuppSMARTLogQWMask80, &cache.PhysicalDriveAttrSuppSMARTLogQWMaskC0};
}

// The command-log line that opens a fetch, when the log is set.
inline void logFetching(const std::string& identifier)
{
    if (PrintInterface* log = Ostrel::engineeringLogPrinter) {
        log->printf("\nFetching external attribute %s\n", identifier.c_str());
    }
}

// Bit n (0 the least significant) of the byte at `at`.
inline bool bitSet(const uint8_t* bytes, size_t at, unsigned n)
{
    return ((bytes[at] >> n) & 1U) != 0;
}

inline std::string flagText(bool set)
{
    return set ? "1" : "0";
}

inline uint32_t bigEndian16(const uint8_t* bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) << 8 | bytes[at + 1];
}

inline uint32_t littleEndian16(const uint8_t* bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at + 1]) << 8 | bytes[at];
}

} // namespace hal::fetchers
