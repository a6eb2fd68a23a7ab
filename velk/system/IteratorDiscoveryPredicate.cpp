/*
 * Decides the adapter type the iterator gives a scanned adapter. classifyKnown parses the two hex
 * PCI identifier fields and looks up the driver service in the service table. CISS, SIS and PQI
 * services also need the controller name lookup to name the controller and allow its discovery.
 * CSMI HBA and NVMe services pass on the service alone. Any failure on this path gives the generic
 * type, and Classify itself returns true for every adapter.
 */
#include "velk/system/StorageAdapterIterator.h"

#include "velk/core/Conversions.h"
#include "velk/core/HexText.h"
#include "velk/operations/identity/ControllerDiscoveryMask.h"
#include "velk/operations/identity/ControllerFirmwareFamily.h"
#include "velk/operations/identity/ControllerNameLookup.h"
#include "velk/system/DriverServiceTable.h"

namespace {

using namespace Interface::SysMod::Discovery;

// The adapter type of a known and admitted controller; false for any other.
bool classifyController(unsigned int subsystemId, unsigned int deviceId, EnStorageAdapterType& type)
{
    const std::string name = Operations::LookupControllerName(Common::NumberToString<unsigned int>(subsystemId),
                                                              Common::NumberToString<unsigned int>(deviceId));
    // An empty name means the identifier pair is unknown. A name whose discovery is not allowed is
    // treated the same way, so the caller falls back to generic.
    if (name.empty() || !Operations::IsControllerDiscoveryAllowed(name)) {
        return false;
    }
    // The check is given the service's own type as a number. When it reports a bad binding, the
    // adapter stays admitted but is typed as a bad driver.
    const uint32_t serviceType = type;
    if (Operations::IsBadDriverBinding(name, &serviceType)) {
        type = StorageAdapterBadDriver;
    }
    return true;
}

// The adapter's type by its identifiers and driver service; false when it
// is none of the known kinds.
bool classifyKnown(const Core::SysMod::DeviceAddress& fields, EnStorageAdapterType& type)
{
    unsigned int subsystemId = 0;
    unsigned int deviceId = 0;
    // If either identifier field does not parse as hex, classification stops here and Classify
    // falls back to generic.
    if (Common::HexStringToUInt32(fields[Core::SysMod::FieldPciSubsystemIds], subsystemId) !=
            Common::HexToUInt32Success ||
        Common::HexStringToUInt32(fields[Core::SysMod::FieldPciIds], deviceId) != Common::HexToUInt32Success) {
        return false;
    }
    const Core::SysMod::DriverServiceMap& services = Core::SysMod::GetDriverServiceTable();
    // The lookup uses the exact service field text, so it only matches when that text matches a
    // table name character for character.
    const auto service = services.find(fields[Core::SysMod::FieldDriverService]);
    if (service == services.end()) {
        return false;
    }
    type = service->second;
    // A type this switch does not name falls to generic, as does a known service whose controller
    // is not admitted.
    switch (type) {
    case StorageAdapterCSMIHBA:
    case StorageAdapterNVMe:
        return true;
    case StorageAdapterCISS:
    case StorageAdapterSIS:
    case StorageAdapterPQI:
        return classifyController(subsystemId, deviceId, type);
    default:
        return false;
    }
}

}  // namespace

bool StorageAdapterIterator::IteratorDiscoveryPredicate::Classify(const Core::SysMod::DeviceAddress& fields,
                                                                  EnStorageAdapterType& type)
{
    // classifyKnown may already have written a table type before failing, for example a CISS
    // service on an unadmitted controller. This overwrite keeps that type from leaking out.
    if (!classifyKnown(fields, type)) {
        type = StorageAdapterGeneric;
    }
    return true;
}
