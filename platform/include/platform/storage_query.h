// IOCTL_STORAGE_QUERY_PROPERTY: a query of one property of a storage device
// or its adapter.
#pragma once

#include <cstddef>

#include "platform/storage_ioctl.h"
#include "platform/types.h"

constexpr DWORD IOCTL_STORAGE_BASE = 0x0000002D;

// With the usual CTL_CODE packing, device type 0x2D fills the high word and function 0x500 shifted
// left two bits gives 0x1400. The buffered method and zero access add nothing, so the assert below
// pins 0x002D1400.
constexpr DWORD IOCTL_STORAGE_QUERY_PROPERTY = ctlCode(IOCTL_STORAGE_BASE, 0x0500, METHOD_BUFFERED, 0);
static_assert(IOCTL_STORAGE_QUERY_PROPERTY == 0x002D1400);

// STORAGE_PROPERTY_ID
constexpr DWORD StorageDeviceProperty = 0;
constexpr DWORD StorageAdapterProperty = 1;
constexpr DWORD StorageDeviceIdProperty = 2;
constexpr DWORD StorageMiniportProperty = 5;
constexpr DWORD StorageAccessAlignmentProperty = 6;

// STORAGE_QUERY_TYPE
constexpr DWORD PropertyStandardQuery = 0;
constexpr DWORD PropertyExistsQuery = 1;

// Nine bytes of fields are padded to 12 by DWORD alignment, which the assert below fixes.
struct STORAGE_PROPERTY_QUERY {
    DWORD PropertyId;
    DWORD QueryType;
    BYTE AdditionalParameters[1];
};
static_assert(sizeof(STORAGE_PROPERTY_QUERY) == 12);

// STORAGE_BUS_TYPE
constexpr DWORD BusTypeScsi = 0x01;
constexpr DWORD BusTypeAtapi = 0x02;
constexpr DWORD BusTypeAta = 0x03;
constexpr DWORD BusTypeUsb = 0x07;
constexpr DWORD BusTypeRAID = 0x08;
constexpr DWORD BusTypeSas = 0x0A;
constexpr DWORD BusTypeSata = 0x0B;
constexpr DWORD BusTypeNvme = 0x11;

// StorageDeviceProperty: texts at byte offsets from the start of the reply
// (NUL-terminated; offset 0 for none).
struct STORAGE_DEVICE_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    // These four one-byte fields fill bytes 8 to 11, which puts VendorIdOffset at 12 as asserted
    // below.
    BYTE DeviceType;
    BYTE DeviceTypeModifier;
    BOOLEAN RemovableMedia;
    BOOLEAN CommandQueueing;
    DWORD VendorIdOffset;
    DWORD ProductIdOffset;
    DWORD ProductRevisionOffset;
    DWORD SerialNumberOffset;
    // Holds one of the BusType constants above, at byte 28.
    DWORD BusType;
    DWORD RawPropertiesLength;
    // The fixed part is 36 bytes, and this one-byte array is padded to bring sizeof to 40. A
    // reply's RawPropertiesLength bytes start here and can run past the sizeof.
    BYTE RawDeviceProperties[1];
};
static_assert(sizeof(STORAGE_DEVICE_DESCRIPTOR) == 40);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, VendorIdOffset) == 12);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) == 28);

// STORAGE_IDENTIFIER_CODE_SET, _TYPE and _ASSOCIATION values.
constexpr DWORD StorageIdCodeSetBinary = 1;
constexpr DWORD StorageIdCodeSetAscii = 2;
constexpr DWORD StorageIdCodeSetUtf8 = 3;
constexpr DWORD StorageIdTypeEUI64 = 2;
constexpr DWORD StorageIdTypeFCPHName = 3;  // NAA
constexpr DWORD StorageIdTypeScsiNameString = 8;
constexpr DWORD StorageIdAssocDevice = 0;
constexpr DWORD StorageIdAssocPort = 1;

// One identifier of a StorageDeviceIdProperty reply; the next one starts
// NextOffset bytes after this one.
struct STORAGE_IDENTIFIER {
    DWORD CodeSet;
    DWORD Type;
    WORD IdentifierSize;
    // The next identifier starts this many bytes after this identifier's own start, not the
    // reply's start. The IdentifierSize bytes of Identifier begin at byte 16, after the two WORDs
    // and Association.
    WORD NextOffset;
    DWORD Association;
    BYTE Identifier[1];
};
static_assert(offsetof(STORAGE_IDENTIFIER, IdentifierSize) == 8);
static_assert(offsetof(STORAGE_IDENTIFIER, Identifier) == 16);

struct STORAGE_DEVICE_ID_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    // Count of identifiers to walk from Identifiers, stepping by each one's NextOffset.
    DWORD NumberOfIdentifiers;
    BYTE Identifiers[1];  // the first STORAGE_IDENTIFIER
};
static_assert(offsetof(STORAGE_DEVICE_ID_DESCRIPTOR, Identifiers) == 12);

struct STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    DWORD BytesPerCacheLine;
    DWORD BytesOffsetForCacheAlignment;
    DWORD BytesPerLogicalSector;
    DWORD BytesPerPhysicalSector;
    // Seven DWORDs and no trailing array, so the whole reply is 28 bytes.
    DWORD BytesOffsetForSectorAlignment;
};
static_assert(sizeof(STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR) == 28);
