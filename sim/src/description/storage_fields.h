// Field readers the storage section's parts share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/storage_description.h"
#include "walker.h"

namespace sim::description {

// Hexadecimal text of at most `digits` digits ("1000", "5000C5001234ABCD").
uint64_t readHex(const Value& v, size_t digits);
std::string readText(const Value& v, size_t maxLength);
scsi::Identity readIdentity(const Value& v);
// A SCSI disk's identity, capacity, sense format and firmware images.
void readDiskSettings(Object& o, ScsiDiskSettings& disk);

scsi::SenseFormat readSenseFormat(const Value& v);
FirmwareImage readImage(const Value& v);
// An ATA drive's identity.
ata::Identity readAtaIdentity(const Value& v);
// An adapter's "ciss" key.
void readCiss(Object& adapter, std::optional<CissDescription>& out);

// An adapter's "csmi", "sis", "nvme" and "devices" keys.
void readMiniport(Object& adapter, const std::string& adapterName, MiniportDescription& out);

} // namespace sim::description
