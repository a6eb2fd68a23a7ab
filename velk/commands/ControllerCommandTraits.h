#pragma once

// The controller commands of the library: for each, the BMIC opcode, the
// reply or data record (whose size is the command's default transfer size),
// where the reply carries the 32-bit size of a longer reply, the offset of
// that field (0: it carries none), and whether the read names or versions a
// device, so that a reply the controller cut is no reply (kWholeOrNone). The
// forms each command is sent in are the templates of
// ControllerCommandTemplates.h.

#include <cstdint>

#include "velk/commands/ControllerRecords.h"

inline constexpr bool kWholeOrNone = true;

template <uint8_t Opcode, class RecordType, uint32_t SizeField = 0, bool WholeOrNone = false>
struct ControllerTrait {
    using Record = RecordType;
    static constexpr uint8_t kOpcode = Opcode;
    static constexpr uint32_t kSizeField = SizeField;
    static constexpr bool kWholeOrNone = WholeOrNone;
};

// Identity and configuration reads.
struct IdentifyControllerTrait : ControllerTrait<0x11, _IDENTIFY_CONTROLLER, 196, kWholeOrNone> {};
struct IdentifyPhysicalDriveTrait : ControllerTrait<0x15, _IDENTIFY_PHYSICAL_DRIVE, 0, kWholeOrNone> {};
// Names and versions a tape drive behind the controller.
struct PassThroughSpecialInquiryTrait : ControllerTrait<0x92, ControllerRecord<802>, 0, kWholeOrNone> {};
struct SenseControllerParametersTrait : ControllerTrait<0x64, ControllerRecord<512>> {};
struct SenseSubsystemInformationTrait : ControllerTrait<0x66, ControllerRecord<2048>, 704, kWholeOrNone> {};
struct SenseFeaturePagesTrait : ControllerTrait<0x61, ControllerRecord<512>> {};
// Names, keys and versions a box: its enclosure, cage and backplane.
struct SenseBusParametersTrait : ControllerTrait<0x65, _SENSE_BUS_PARAMETERS, 412, kWholeOrNone> {};
struct SenseSurfaceStatusTrait : ControllerTrait<0x70, _SURFACE_STATUS, 1422> {};
struct SenseExpansionAbilityTrait : ControllerTrait<0x59, ControllerRecord<512>, 44> {};
struct SenseDriveEraseProgressTrait : ControllerTrait<0xE5, _ERASE_STATE, 12> {};
struct SenseSensorInfoTrait : ControllerTrait<0x78, SenseSensorInfoTemps> {};

// Power, management-processor and I2C information.
struct GetPowerModeTrait : ControllerTrait<0xEE, ControllerRecord<17>> {};
struct GetTotalBoardPowerTrait : ControllerTrait<0xED, ControllerRecord<4>> {};
struct SenseI2CInfoTrait : ControllerTrait<0x80, ControllerRecord<256>> {};
struct SenseMCTPInfoTrait : ControllerTrait<0x80, ControllerRecord<256>> {};
struct SenseMNPStatusTrait : ControllerTrait<0x72, ControllerRecord<512>> {};
struct SenseMNPStatisticsTrait : ControllerTrait<0xA0, ControllerRecord<512>> {};

// Cache configuration.
// Versions the backup power and sizes the cache.
struct SenseControllerCacheConfigStatusTrait : ControllerTrait<0xC1, _CACHE_CONFIG_STATUS, 16, kWholeOrNone> {};
struct SenseSSDCacheLUNTrait : ControllerTrait<0xC1, ControllerRecord<512>> {};

// Encryption, one sub-code each (SenseEncryptionClass).
struct SenseEncryptionLocalKEKCacheAttributesTrait : ControllerTrait<0x1E, ControllerRecord<512>> {};
struct SetEncryptionRecoveryParamsTrait : ControllerTrait<0x1E, ControllerRecord<512>> {};
struct SenseEncryptionBootPasswordStatusTrait : ControllerTrait<0x1E, ControllerRecord<512>> {};
struct SenseEncryptionIKEKStatusTrait : ControllerTrait<0x1E, ControllerRecord<512>> {};
struct SenseEncryptionBootStatusTrait : ControllerTrait<0x1E, ControllerRecord<512>> {};
struct SenseEncryptionPasswordStatusTrait : ControllerTrait<0x1E, ControllerRecord<512>> {};
struct SenseEncryptionKeyManagerStatusTrait : ControllerTrait<0x1E, ControllerRecord<512>> {};

// Maintenance (locate LEDs) and device management.
struct SenseMaintenanceTrait : ControllerTrait<0x17, _MAINTENANCE_OPERATION, 268> {};
struct SetMaintenanceTrait : ControllerTrait<0x16, _MAINTENANCE_OPERATION, 268> {};
// Data: two 32-bit values, the first 1.
struct PerformDeviceManagementTrait : ControllerTrait<0x9A, ControllerRecord<8>> {};
