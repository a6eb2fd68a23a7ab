/*
 * Reads path facts from a box's SENSE BUS PARAMETERS reply at fixed offsets. Bytes 423 and 424
 * hold a bit per present and per failed path, and 425 holds the active path number. Each of the
 * eight paths has a 2-character connector from 426 and a box number from 442, and long names are
 * read from 1210. The four functions are independent of one another; EnclosurePathList builds one
 * attribute map per path through PathRecord.
 */
#include "velk/operations/discover/EnclosurePaths.h"

#include "velk/core/Conversions.h"
#include "velk/core/Map.h"
#include "velk/core/Pair.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/ConnectorNames.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr std::size_t kFlags = 128;
constexpr unsigned kCablingNotRecommended[] = {13, 14};
constexpr std::size_t kConnector = 214;
constexpr std::size_t kPresentPaths = 423;
constexpr std::size_t kFailedPaths = 424;
constexpr std::size_t kActivePath = 425;
constexpr std::size_t kPathConnectors = 426;
constexpr std::size_t kPathConnectorWidth = 2;
constexpr std::size_t kPathBoxes = 442;
constexpr std::size_t kLongNames = 1210;
constexpr uint8_t kPaths = 8;

// One path's record is a map holding the port, the box number as decimal text, path-failure or OK,
// and the active flag, wrapped in a single attribute value.
Core::AttributeValue PathRecord(const std::string& port, uint8_t box, bool failed, bool active)
{
    Common::map<std::string, Core::AttributeValue> record;
    record[ATTR_NAME_PORT] = Core::AttributeValue(port);
    record[ATTR_NAME_BOX] = Core::AttributeValue(Common::ByteToString(box));
    record[ATTR_NAME_MULTI_DOMAIN_STATUS] = Core::AttributeValue(
        failed ? ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE : ATTR_VALUE_MULTI_DOMAIN_STATUS_OK);
    record[ATTR_NAME_IS_PATH_ACTIVE] =
        Core::AttributeValue(active ? ATTR_VALUE_IS_PATH_ACTIVE_TRUE : ATTR_VALUE_IS_PATH_ACTIVE_FALSE);
    return Core::AttributeValue(record);
}

}  // namespace

bool HasEnclosurePaths(const BusParametersReply& reply)
{
    return ReplyByte(reply, kPresentPaths) != 0 || ReplyByte(reply, kFailedPaths) != 0;
}

std::string EnclosureMultiDomainStatus(const BusParametersReply& reply)
{
    // A failed path outranks the cabling flags.
    if (ReplyByte(reply, kFailedPaths) != 0) {
        return ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE;
    }
    const uint16_t flags = ReplyShort(reply, kFlags);
    // Either bit 13 or bit 14 of the 16-bit flags word at byte 128 gives cabling not recommended.
    for (const unsigned bit : kCablingNotRecommended) {
        if (Bit(flags, bit)) {
            return ATTR_VALUE_MULTI_DOMAIN_STATUS_CABLING_NOT_RECOMMENDED;
        }
    }
    return ATTR_VALUE_MULTI_DOMAIN_STATUS_OK;
}

std::string EnclosurePort(const BusParametersReply& reply, bool longNames)
{
    return ConnectorName(reply.bytes(), reply.byte_size(), longNames, kActivePath, kLongNames, kConnector);
}

Common::list<Core::AttributeValue> EnclosurePathList(const BusParametersReply& reply, bool longNames)
{
    const uint8_t present = ReplyByte(reply, kPresentPaths);
    const uint8_t failed = ReplyByte(reply, kFailedPaths);
    const uint8_t active = ReplyByte(reply, kActivePath);
    Common::list<Core::AttributeValue> paths;
    for (uint8_t path = 0; path < kPaths; ++path) {
        // A path marked failed but not present is still listed; present 0x01 with failed 0x04
        // gives records for paths 0 and 2, with path 2 marked failed.
        if (!Bit(present | failed, path)) {
            continue;
        }
        const std::string port =
            longNames ? LongConnectorName(reply.bytes(), reply.byte_size(), kLongNames, path)
                      : Common::Trim(ReplyText(reply, kPathConnectors + kPathConnectorWidth * path,
                                               kPathConnectorWidth));
        // Active compares the path number with byte 425, so an active number of 8 or more marks no
        // path active.
        paths.push_back(PathRecord(port, ReplyByte(reply, kPathBoxes + path), Bit(failed, path), active == path));
    }
    return paths;
}

}  // namespace Operations
