// The storage enclosure discovery's publishers of an enclosure's identity,
// shared by the controller and the CSMI paths: its backplane controller and
// its marketing name.

#include <algorithm>

#include "velk/commands/EnclosureProductId.h"
#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/core/Map.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/FlagAttribute.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/DiscoverStorageEnclosure.h"
#include "velk/operations/identity/EnclosureNameRows.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/StorageEnclosure.h"

namespace Operations {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Byte 324 counts the special devices and their type bytes follow from 325; type 5 marks a
// backplane PIC.
constexpr std::size_t kSpecialCount = 324;
constexpr std::size_t kSpecialTypes = 325;
constexpr uint8_t kSpecialEntries = 16;
constexpr uint8_t kBackplanePic = 5;
// The PIC's application and boot-loader versions, an in-boot-loader byte where 1 means yes, and a
// 16-character product name, all read only when a PIC is present.
constexpr std::size_t kPicApplication = 1190;
constexpr std::size_t kPicBootLoader = 1191;
constexpr std::size_t kPicInBootLoader = 1193;
constexpr std::size_t kPicProductName = 1194;
constexpr std::size_t kPicProductNameWidth = 16;

// Built once, on first use.
const Common::map<std::string, std::string>& EnclosureNames()
{
    // The static local is initialized once by this lambda, so the name rows are copied into the
    // map on the first call only and every later call shares that map.
    static const Common::map<std::string, std::string> names = [] {
        Common::map<std::string, std::string> table;
        for (const EnclosureNameRow& row : EnclosureNameRows) {
            table.insert(Common::pair<std::string, std::string>(row.productId, row.displayName));
        }
        return table;
    }();
    return names;
}

bool HasBackplanePic(const DiscoverStorageEnclosure::BusParameters& reply)
{
    // A count above 16 is clamped, so the loop never reads a type byte past 325 + 15.
    const uint8_t entries = std::min(ReplyByte(reply, kSpecialCount), kSpecialEntries);
    for (uint8_t i = 0; i < entries; ++i) {
        if (ReplyByte(reply, kSpecialTypes + i) == kBackplanePic) {
            return true;
        }
    }
    return false;
}

}  // namespace

void DiscoverStorageEnclosure::PublishBackplanePIC(Schema::StorageEnclosure& enclosure, const BusParameters& reply)
{
    const bool present = HasBackplanePic(reply);
    PublishFlag(enclosure, ATTR_NAME_BACKPLANE_PIC_PRESENT, present);
    // Without a PIC only the present flag, false, is published, and none of the PIC's fields are.
    if (!present) {
        return;
    }
    PublishInitialAttribute(enclosure, ATTR_NAME_BACKPLANE_PIC_APPLICATION_FW_VERSION,
            Common::ByteToString(ReplyByte(reply, kPicApplication)));
    PublishInitialAttribute(enclosure, ATTR_NAME_BACKPLANE_PIC_BOOTLOADER_FW_VERSION,
            Common::ByteToString(ReplyByte(reply, kPicBootLoader)));
    PublishInitialAttribute(enclosure, ATTR_NAME_BACKPLANE_PIC_IN_BOOTLOADER,
            FlagValue(ATTR_NAME_BACKPLANE_PIC_IN_BOOTLOADER, ReplyByte(reply, kPicInBootLoader) == 1));
    PublishInitialAttribute(enclosure, ATTR_NAME_BACKPLANE_PIC_PRODUCT_NAME,
            Common::Trim(ReplyText(reply, kPicProductName, kPicProductNameWidth)));
}

void DiscoverStorageEnclosure::PublishEnclosureMarketingName(Common::shared_ptr<Core::Device> enclosure)
{
    // The default name stays when the enclosure has no product id or neither lookup below matches.
    std::string name = DefaultEnclosureName;
    if (enclosure->HasAttribute(ATTR_NAME_PRODUCT_ID)) {
        const Common::map<std::string, std::string>& names = EnclosureNames();
        // Tries the product id exactly as published first, then its normalized form.
        auto found = names.find(enclosure->GetAttributeText(ATTR_NAME_PRODUCT_ID));
        if (found == names.end()) {
            found = names.find(NormalizeEnclosureProductId(enclosure));
        }
        if (found != names.end()) {
            name = found->second;
        }
    }
    // The marketing name is added in every case, including when it is the default.
    enclosure->AddAttribute(Attribute(ATTR_NAME_MARKETING_NAME, Core::AttributeValue(name)));
}

}  // namespace Operations
