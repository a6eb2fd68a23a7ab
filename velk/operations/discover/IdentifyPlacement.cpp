#include "velk/operations/discover/IdentifyPlacement.h"

#include "velk/core/Conversions.h"
#include "velk/core/Map.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/IdentifyPhysicalDriveFields.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {
constexpr uint8_t kNotReported = 255;
}  // namespace

std::string PlaceText(uint8_t value, const char* unknown)
{
    return value == kNotReported ? std::string(unknown) : Common::ByteToString(value);
}

Core::AttributeValue PathRecord(const unsigned char* identify, std::size_t size, uint8_t path, const std::string& name)
{
    using namespace IdentifyPhysicalDriveFields;
    const auto byte = [&](std::size_t offset) { return static_cast<uint8_t>(ReplyField(identify, size, offset, 1)); };
    Common::map<std::string, Core::AttributeValue> record;
    record[ATTR_NAME_PORT] = Core::AttributeValue(name);
    record[ATTR_NAME_BOX] = Core::AttributeValue(Common::ByteToString(byte(kPathBoxes + path)));
    record[ATTR_NAME_BAY] = Core::AttributeValue(Common::ByteToString(byte(kBay)));
    record[ATTR_NAME_MULTI_DOMAIN_STATUS] = Core::AttributeValue(
        Bit(byte(kFailedPaths), path) ? ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE : ATTR_VALUE_MULTI_DOMAIN_STATUS_OK);
    record[ATTR_NAME_IS_PATH_ACTIVE] = Core::AttributeValue(byte(kActivePath) == path ? ATTR_VALUE_IS_PATH_ACTIVE_TRUE
                                                                                        : ATTR_VALUE_IS_PATH_ACTIVE_FALSE);
    return Core::AttributeValue(record);
}

}  // namespace Operations
