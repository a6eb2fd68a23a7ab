/*
 * Builds an adapter's slot and PCI location texts. FormatSlotLocation reads the node's UI number
 * and passes it to SlotLocationText, which chooses the cell, "M", "T" or "S" form.
 * FormatPciLocation parses the node's location information text.
 */
#include "velk/system/AdapterLocation.h"

#include "velk/core/Conversions.h"
#include "velk/core/HexText.h"
#include "velk/system/CellPlatform.h"

#include <cstdio>

namespace Core::SysMod {

namespace {

constexpr std::size_t CellDigits = 5;

std::string number(unsigned int value)
{
    return Common::NumberToString<unsigned int>(value);
}

std::string cellLocation(uint32_t uiNumber)
{
    std::string digits = number(uiNumber);
    if (digits.size() < CellDigits) {
        // Example: 123 is padded to "00123" and gives "C:0:0:0:0:1:23".
        digits.insert(0, CellDigits - digits.size(), '0');
    }
    // Only a number of six or more digits reaches this point.
    if (digits.size() != CellDigits) {
        return "C:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN";
    }
    return std::string("C:0:0:") + digits[0] + ":" + digits[1] + ":" + digits[2] + ":" + digits.substr(3);
}

}  // namespace

void FormatSlotLocation(DEVINST node, DeviceAddress& fields)
{
    uint32_t uiNumber = 0;
    DEVPROPTYPE type = DEVPROP_TYPE_EMPTY;
    ULONG size = sizeof uiNumber;
    if (CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_UINumber, &type, reinterpret_cast<BYTE*>(&uiNumber), &size,
                                 0) != CR_SUCCESS ||
        size != sizeof uiNumber || uiNumber == 0) {
        fields[FieldLocation] = "UNKNOWN";
        return;
    }
    fields[FieldLocation] = SlotLocationText(uiNumber, IsCellPlatform());
}

std::string SlotLocationText(uint32_t uiNumber, bool cellPlatform)
{
    if (cellPlatform) {
        return cellLocation(uiNumber);
    }
    const unsigned int b0 = uiNumber & 0xFF;
    const unsigned int b1 = (uiNumber >> 8) & 0xFF;
    const unsigned int b2 = (uiNumber >> 16) & 0xFF;
    const unsigned int b3 = uiNumber >> 24;
    if (b0 > 0x80) {
        // Example: 0x01020385 has b0 0x85, above 0x80, and gives "M:1:2:0:3:133".
        return "M:" + number(b3) + ":" + number(b2) + ":" + number(b1 >> 4) + ":" + number(b1 & 0x0F) + ":" + number(b0);
    }
    // Example: 0x0205 has b1 2 and b2 0, which gives "T:2:0".
    if (uiNumber > 0xFF) {
        return "T:" + number(b1) + ":" + number(b2);
    }
    return "S:" + number(b0);
}

std::string FormatPciLocation(const std::string& locationInfo)
{
    int bus = 0;
    int device = 0;
    int function = 0;
    if (std::sscanf(locationInfo.c_str(), "PCI bus %d, device %d, function %d", &bus, &device, &function) != 3) {
        return "FFFFFFFFFF";
    }
    // The casts keep only the low byte. Example: bus 300 becomes 0x2C.
    return "FFFF" + Common::ByteToHexString(static_cast<uint8_t>(bus)) +
           Common::ByteToHexString(static_cast<uint8_t>(device)) +
           Common::ByteToHexString(static_cast<uint8_t>(function));
}

}  // namespace Core::SysMod
