/*
 * Turns an adapter's hardware id into its PCI vendor/device and subsystem identifier fields, and
 * gives a zero pair to an ATAPI channel.
 */
#include "velk/system/AdapterIdentity.h"

#include "velk/core/HexText.h"

#include <cstdio>

namespace Core::SysMod {

namespace {

// Two 16-bit identifiers as 8 upper-case hex digits, the first one high.
std::string identifierPair(unsigned int high, unsigned int low)
{
    // Example: 0x1234 and 0x5678 give "12345678". Since %4x reads at most four digits, each half
    // fits in 16 bits.
    return Common::DWordToHexString(static_cast<uint32_t>(high << 16 | low));
}

}  // namespace

bool ParseHardwareIds(const std::string& hardwareId, const std::string& service, DeviceAddress& fields)
{
    unsigned int vendor = 0;
    unsigned int device = 0;
    unsigned int subsystem = 0;
    unsigned int subsystemVendor = 0;
    // All four conversions must succeed. The SUBSYS part is read as two four-digit groups,
    // subsystem id first and its vendor second, and their order is swapped for field 1.
    if (std::sscanf(hardwareId.c_str(), "PCI\\VEN_%4x&DEV_%4x&SUBSYS_%4x%4x", &vendor, &device, &subsystem,
                    &subsystemVendor) == 4) {
        fields[FieldPciIds] = identifierPair(vendor, device);
        fields[FieldPciSubsystemIds] = identifierPair(subsystemVendor, subsystem);
        return true;
    }
    if (service == "ATAPI") {
        fields[FieldPciIds] = "00000000";
        fields[FieldPciSubsystemIds] = "00000000";
        return true;
    }
    return false;
}

}  // namespace Core::SysMod
