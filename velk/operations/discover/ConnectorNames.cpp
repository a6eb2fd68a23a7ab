/*
 * Reads connector names out of a raw reply buffer. It prefers the active path's long name and
 * falls back to the 2-character name; IdentifyPortText applies this rule at the places used in the
 * IDENTIFY PHYSICAL DRIVE reply.
 */
#include "velk/operations/discover/ConnectorNames.h"

#include "velk/core/Conversions.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/IdentifyPhysicalDriveFields.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {
constexpr uint8_t kPaths = 8;
constexpr std::size_t kLongNameWidth = 8;
constexpr std::size_t kShortNameWidth = 2;
}  // namespace

bool IsPathNumber(uint8_t path)
{
    return path < kPaths;
}

std::string LongConnectorName(const unsigned char* reply, std::size_t size, std::size_t table, uint8_t path)
{
    if (!IsPathNumber(path)) {
        return std::string();
    }
    // Each path has an 8-byte slot in the table, so path 3 reads bytes table+24 through table+31.
    return Common::Trim(ReplyFieldText(reply, size, table + kLongNameWidth * path, kLongNameWidth));
}

std::string ShortConnectorName(const unsigned char* reply, std::size_t size, std::size_t offset)
{
    return ReplyFieldText(reply, size, offset, kShortNameWidth);
}

std::string ConnectorName(const unsigned char* reply, std::size_t size, bool longNames, std::size_t activePath,
                          std::size_t table, std::size_t shortName)
{
    std::string name;
    if (longNames) {
        // The single byte at activePath holds the path number. A number above 7 gives an empty
        // long name, as does a blank slot, and in both cases the short name is used instead.
        name = LongConnectorName(reply, size, table, static_cast<uint8_t>(ReplyField(reply, size, activePath, 1)));
    }
    return name.empty() ? ShortConnectorName(reply, size, shortName) : name;
}

std::string IdentifyPortText(const unsigned char* reply, std::size_t size, bool longNames)
{
    using namespace IdentifyPhysicalDriveFields;
    const std::string port = ConnectorName(reply, size, longNames, kActivePath, kPathLongNames, kConnector);
    return port == "??" ? std::string(ATTR_VALUE_PORT_UNKNOWN) : port;
}

}  // namespace Operations
