#pragma once

// The controller commands addressed to one logical drive, in the form of the
// controller command traits: opcode, record (the default transfer size) and
// the offset of the 32-bit size of a longer reply (0: none), and whether a
// cut reply is no reply.

#include "velk/commands/ControllerCommandTraits.h"
#include "velk/commands/ControllerRecords.h"

// Logical-drive configuration (current, original, or to be written).
struct _LOGICAL_DRIVE_CONFIG : ControllerRecord<1024> {};
// Logical-drive status.
struct _LOGICAL_DRIVE_STATUS : ControllerRecord<1536> {};

struct SenseLogicalDriveConfigurationTrait : ControllerTrait<0x50, _LOGICAL_DRIVE_CONFIG, 256> {};
struct SenseOriginalLogicalDriveConfigurationTrait : ControllerTrait<0x55, _LOGICAL_DRIVE_CONFIG, 256> {};
struct SetLogicalDriveConfigurationTrait : ControllerTrait<0x51, _LOGICAL_DRIVE_CONFIG, 256> {};
struct SenseLogicalDriveStatusTrait : ControllerTrait<0x12, _LOGICAL_DRIVE_STATUS, 1020> {};
struct MirrorDrivePairInfoTrait : ControllerTrait<0x5D, ControllerRecord<1024>, 516> {};
struct IdentifyLogicalDriveTrait : ControllerTrait<0x10, ControllerRecord<512>, 0, kWholeOrNone> {};
