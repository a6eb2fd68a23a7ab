#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// Byte layout of a deferred-update flash script (DDFF): one contiguous buffer
// of a fixed header, a status record, a request record, a table of 40-byte
// instruction records and a data area.
//
//   offset 0                    DDFF_HEADER  (48 bytes)
//   offset 48                   DDFF_STATUS  (44 bytes)
//   offset 92                   DDFF_REQUEST (112 bytes)
//   offset 204                  n instruction records, 40 bytes each
//   offset 204 + 40 * n         data area (dwDataSize bytes)
//
// Every number is little-endian; dw fields are unsigned 32-bit, w fields
// unsigned 16-bit, b fields single bytes; s fields are fixed-width text with
// no terminator. Each record below matches its bytes exactly on the
// little-endian machines the component runs on; copy records in and out of a
// buffer with memcpy.
static_assert(std::endian::native == std::endian::little, "DDFF records are laid out little-endian");

namespace Ostrel {

// "rBlC" in buffer order: the bytes 72 42 6C 43.
constexpr uint32_t ddffSignature = 0x436C4272;

constexpr uint32_t ddffHeaderOffset = 0;
constexpr uint32_t ddffHeaderSize = 48;
constexpr uint32_t ddffStatusOffset = 48;
constexpr uint32_t ddffStatusSize = 44;
constexpr uint32_t ddffRequestOffset = 92;
constexpr uint32_t ddffRequestFixedSize = 112;
// Header, status and request together: where the instruction table begins.
constexpr uint32_t ddffFixedAreaSize = 204;
constexpr uint32_t ddffInstructionSize = 40;

// First byte of an instruction record.
constexpr uint8_t ddffScsiTag = 0x53;  // "S"
constexpr uint8_t ddffCtrlTag = 0x43;  // "C"

// Bits of DDFF_REQUEST::dwFlags.
constexpr uint32_t ddffFlagDowngrade = 0x02;
constexpr uint32_t ddffFlagSameVersion = 0x04;
constexpr uint32_t ddffFlagImmediate = 0x10;

// Controller command codes of DDFF_CTRL_INST::bCommand.
constexpr uint8_t ddffCtrlSleep = 1;
constexpr uint8_t ddffCtrlBusDeviceReset = 2;

struct DDFF_HEADER {
    uint32_t dwSignature;
    uint32_t dwHeaderSize;
    uint32_t dwCRC;  // CRC-32 of bytes 12 to 47 of the buffer
    uint32_t dwStatusOffset;
    uint32_t dwStatusSize;
    uint32_t dwStatusCRC;
    uint32_t dwRequestOffset;
    uint32_t dwRequestSize;  // the request record together with the instruction table
    uint32_t dwRequestCRC;
    uint32_t dwDataOffset;
    uint32_t dwDataSize;
    uint32_t dwDataCRC;
};

struct DDFF_STATUS {
    uint32_t dwFixedSize;
    uint32_t dwGlobalStatus;
    uint32_t dwStatus;
    uint32_t dwRequestDate;  // year * 65536 + month * 256 + day
    uint32_t dwRequestTime;  // hour * 65536 + minute * 256 + second
    uint32_t dwUpdateDate;
    uint32_t dwUpdateTime;
    char sOldRomVersion[4];
    uint32_t dwInstructionOffset;
    uint8_t bScsiTargetId;
    uint8_t bScsiBus;
    uint8_t bScsiLun;
    uint8_t reserved;
    uint8_t bCamStatus;
    uint8_t bSenseKey;
    uint8_t bASC;
    uint8_t bASCQ;
};

struct DDFF_REQUEST {
    uint32_t dwFixedSize;
    uint32_t dwFlags;
    char sComponentName[32];
    char sComponentVersion[4];
    char sComponentROMVersion[4];
    char sMinimumEngineVersion[4];
    char sDeviceVendorId[8];
    char sDeviceProductId[16];
    char sDeviceFWRevision[4];
    char sDeviceSerialNumber[20];
    uint32_t dwInstructionOff;  // from the start of this record
    uint32_t dwInstructionCount;
    uint32_t dwInstructionSize;
};

struct DDFF_SCSI_INST {
    uint8_t bTag;
    uint8_t bTimeout;
    uint16_t wFlags;
    uint32_t dwSCSIParameterFlags;
    uint32_t dwDataOffset;  // from the start of the data area
    uint32_t dwDataLength;
    uint16_t wRepeatCount;
    uint16_t wRepeatDelay;
    uint8_t bKey;
    uint8_t bASC;
    uint8_t bASCQ;
    uint8_t bCDBLength;
    uint8_t bCDB[16];
};

struct DDFF_CTRL_INST {
    uint8_t bTag;
    uint8_t bTimeout;
    uint16_t wFlags;
    uint32_t dwReserved004;
    uint32_t dwDataOffset;  // from the start of the data area
    uint32_t dwDataLength;
    uint16_t wRepeatCount;
    uint16_t wRepeatDelay;
    uint8_t bReserved020[3];
    uint8_t bCommandLength;  // the command byte and its parameter bytes
    uint8_t bCommand;
    uint8_t bParameters[15];
};

static_assert(sizeof(DDFF_HEADER) == ddffHeaderSize);
static_assert(sizeof(DDFF_STATUS) == ddffStatusSize);
static_assert(sizeof(DDFF_REQUEST) == ddffRequestFixedSize);
static_assert(sizeof(DDFF_SCSI_INST) == ddffInstructionSize);
static_assert(sizeof(DDFF_CTRL_INST) == ddffInstructionSize);
static_assert(ddffStatusOffset == ddffHeaderOffset + ddffHeaderSize);
static_assert(ddffRequestOffset == ddffStatusOffset + ddffStatusSize);
static_assert(ddffFixedAreaSize == ddffRequestOffset + ddffRequestFixedSize);

static_assert(offsetof(DDFF_HEADER, dwDataCRC) == 44);
static_assert(offsetof(DDFF_STATUS, sOldRomVersion) == 28);
static_assert(offsetof(DDFF_STATUS, bScsiTargetId) == 36);
static_assert(offsetof(DDFF_STATUS, bASCQ) == 43);
static_assert(offsetof(DDFF_REQUEST, sComponentName) == 8);
static_assert(offsetof(DDFF_REQUEST, sMinimumEngineVersion) == 48);
static_assert(offsetof(DDFF_REQUEST, sDeviceVendorId) == 52);
static_assert(offsetof(DDFF_REQUEST, sDeviceProductId) == 60);
static_assert(offsetof(DDFF_REQUEST, sDeviceFWRevision) == 76);
static_assert(offsetof(DDFF_REQUEST, sDeviceSerialNumber) == 80);
static_assert(offsetof(DDFF_REQUEST, dwInstructionOff) == 100);
static_assert(offsetof(DDFF_SCSI_INST, dwSCSIParameterFlags) == 4);
static_assert(offsetof(DDFF_SCSI_INST, wRepeatCount) == 16);
static_assert(offsetof(DDFF_SCSI_INST, bCDBLength) == 23);
static_assert(offsetof(DDFF_SCSI_INST, bCDB) == 24);
static_assert(offsetof(DDFF_CTRL_INST, bReserved020) == 20);
static_assert(offsetof(DDFF_CTRL_INST, bCommandLength) == 23);
static_assert(offsetof(DDFF_CTRL_INST, bCommand) == 24);
static_assert(offsetof(DDFF_CTRL_INST, bParameters) == 25);

} // namespace Ostrel
