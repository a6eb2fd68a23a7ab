#pragma once

// The reply and data records of the controller commands, known by their size:
// the readers of a reply take the fields they need from its bytes. Every
// multi-byte field of these records is little-endian, the controller's order
// and this host's, so no command converts a record's byte order.

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "controller records are read in host order");

template <uint32_t Size>
struct ControllerRecord {
    unsigned char bytes[Size];
};

struct _IDENTIFY_CONTROLLER : ControllerRecord<1024> {};
struct _IDENTIFY_PHYSICAL_DRIVE : ControllerRecord<2560> {};
struct _DEFERRED_UPDATE_STATUS : ControllerRecord<156> {};
struct _CACHE_CONFIG_STATUS : ControllerRecord<512> {};
struct _ERASE_STATE : ControllerRecord<512> {};
struct _MAINTENANCE_OPERATION : ControllerRecord<512> {};
struct _SENSE_BUS_PARAMETERS : ControllerRecord<1536> {};
struct _SURFACE_STATUS : ControllerRecord<8192> {};
struct SenseSensorInfoTemps : ControllerRecord<1516> {};
