/*
 * Turns the hexadecimal text of an adapter's address fields into decimal attribute values, and
 * publishes a child's initial attributes in list order. SplitPciLocation cuts the location into
 * parts, AddPciLocation converts each part through ReadAdapterHexField, and
 * PublishInitialAttributes sends the finished list entry by entry.
 */
#include "velk/operations/discover/AdapterAddressFields.h"

#include "velk/core/AttributeValue.h"
#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/core/HexText.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

void AddPart(InitialAttributes& attributes, const char* name, const std::string& part, const std::string& unknown)
{
    // A part still equal to its all-F default was never filled from a field, so it adds no
    // attribute. For example, bus "AF" adds 175.
    if (part != unknown) {
        attributes.emplace_back(name, Common::NumberToString<unsigned int>(ReadAdapterHexField(part)));
    }
}

}  // namespace

uint32_t ReadAdapterHexField(const std::string& text)
{
    // The length limit keeps the value within 32 bits, since eight hex digits fill it exactly.
    if (text.empty() || text.size() > 8) {
        return 0;
    }
    uint32_t value = 0;
    for (const char c : text) {
        const int digit = Common::HexDigitValue(c);
        if (digit < 0) {
            // Reading stops at the first character that is not a hex digit. "1A2Bxx" gives 0x1A2B,
            // which is 6699, and "x1" gives 0.
            break;
        }
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

PciLocationParts SplitPciLocation(const std::string& field)
{
    PciLocationParts parts;
    // For example, "0000AF0301" gives domain "0000", bus "AF", device "03" and function "01".
    if (field.size() == 10) {
        parts.domain = field.substr(0, 4);
        parts.bus = field.substr(4, 2);
        parts.device = field.substr(6, 2);
        parts.function = field.substr(8, 2);
    }
    return parts;
}

void AddPciLocation(InitialAttributes& attributes, const PciLocationParts& parts)
{
    AddPart(attributes, ATTR_NAME_PCI_DOMAIN, parts.domain, "FFFF");
    AddPart(attributes, ATTR_NAME_PCI_BUS, parts.bus, "FF");
    AddPart(attributes, ATTR_NAME_PCI_DEVICE, parts.device, "FF");
    AddPart(attributes, ATTR_NAME_PCI_FUNCTION, parts.function, "FF");
}

AdapterDiscovery::~AdapterDiscovery() = default;

void AdapterDiscovery::PublishInitialAttributes(Core::Device& child, const InitialAttributes& attributes)
{
    for (const auto& [name, text] : attributes) {
        PublishInitialAttribute(child, name, Core::AttributeValue(text));
    }
}

}  // namespace Operations
