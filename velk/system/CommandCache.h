#pragma once
// The command read cache: one entry per storage adapter, keyed by the base id
// of its address (field 3), shared by every device behind that adapter. While
// the cache is on, the controller (BMIC) and SCSI reads an adapter answered
// are answered again from memory, and the discoveries behind a controller are
// held after their first run; any command that may change a device drops
// everything kept for its adapter. The cache is off when the library loads.
//
// One process-wide lock guards the state, held for each look-up, store or
// drop and never across a send or a scan.

#include <cstdint>
#include <string>

#include "velk/core/List.h"
#include "velk/core/Map.h"

namespace Core::SysMod {

// A controller reply kept for replay.
struct _BMIC_READ_CACHE {
    std::string data;
    std::string sense;
    uint32_t lengthOverride = 0;
    uint8_t scsiStatus = 0;
    uint16_t commandStatus = 0;
};

// A SCSI reply kept for replay: the data the device moved, of `asked` bytes
// asked for.
struct _SCSI_READ_CACHE {
    std::string data;
    uint32_t asked = 0;
    std::string sense;
    uint8_t scsiStatus = 0;
    uint16_t commandStatus = 0;
};

// A SCSI read's key: "S", the device's 8-byte protocol address and the
// command block with its transfer-length field cleared (padded with zeros to
// 16 bytes), compared byte by byte. Reads of one page that differ only in
// their allocation length share a key.
struct _SCSI_KEY {
    uint8_t bytes[25] = {};

    bool operator<(const _SCSI_KEY& other) const;
    bool operator==(const _SCSI_KEY& other) const;
};

// One adapter's entry.
struct _CACHE_STATE {
    bool enabled = false;
    Common::map<unsigned long long, _BMIC_READ_CACHE> bmicReplies;
    Common::map<_SCSI_KEY, _SCSI_READ_CACHE> scsiReplies;
    bool physicalDevicesValid = false;
    Common::map<unsigned short, Common::list<std::string>> physicalDevices;
    bool logicalDevicesValid = false;
    Common::list<std::string> logicalDevices;
    Common::map<unsigned short, std::string> logicalDeviceNumbers;
    bool disksValid = false;
    Common::list<std::string> disks;
    // Changes whenever the entry is made or its data dropped, so that a reply
    // or result fetched while the lock was not held is stored only into the
    // entry it was looked up in.
    uint64_t generation = 0;
};

bool IsCommandCacheEnabled();
// A change of value drops every adapter entry; switching off also turns the
// device-cache default off and forgets the adapter-discovery result.
void SetCommandCacheEnabled(bool enabled);
// The enabled flag a newly made adapter entry receives.
bool GetDeviceCacheDefault();
void SetDeviceCacheDefault(bool enabled);

// The adapter of the address has an entry.
bool HasDeviceCache(const std::string& address);
// The entry's enabled flag; false without an entry.
bool IsDeviceCacheEnabled(const std::string& address);
// Switching an entry off drops its data first; without an entry nothing.
void SetDeviceCacheEnabled(const std::string& address, bool enabled);
// Drops the data of an enabled entry.
void InvalidateDeviceCache(const std::string& address);
// Makes the adapter's entry, with the device-cache default, unless it has one.
void AddDeviceCache(const std::string& address);
// The entry holds at least one controller or SCSI reply.
bool HasCachedReplies(const std::string& address);
// Empties the entry's replies and discovery results, keeping its flag.
void ClearDeviceCacheEntries(const std::string& address);

}  // namespace Core::SysMod
