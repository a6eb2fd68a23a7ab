#include "velk/operations/write/SepIdentifyFields.h"

#include "velk/core/Device.h"
#include "velk/core/HexText.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/IdentifyPhysicalDriveFields.h"
#include "velk/operations/FindArrayControllerBelow.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace Fields = IdentifyPhysicalDriveFields;

namespace {

constexpr uint8_t kPathCount = 8;

}  // namespace

SepIdentifyFields ReadSepIdentifyFields(const Common::copy_ptr<unsigned char>& reply)
{
    SepIdentifyFields fields;
    fields.product = ReplyText(reply, Fields::kProductId, Fields::kProductIdWidth);
    if (reply.bytes() != nullptr && reply.byte_size() >= Fields::kWwid + Fields::kWwidWidth) {
        const unsigned char* wwid = reply.bytes() + Fields::kWwid;
        fields.wwid = Common::BytesToHexString(wwid, Fields::kWwidWidth, "");
        for (std::size_t i = 0; i < Fields::kWwidWidth; ++i) {
            fields.wwidSet = fields.wwidSet || wwid[i] != 0;
        }
    }
    fields.connector = ReplyText(reply, Fields::kConnector, Fields::kPathConnectorWidth);
    fields.box = ReplyByte(reply, Fields::kBox);
    const uint8_t path = ReplyByte(reply, Fields::kActivePath);
    fields.redundantActivePath = path < kPathCount && Bit(ReplyByte(reply, Fields::kPresentPaths), path);
    if (fields.redundantActivePath) {
        fields.alternateConnector = ReplyText(reply, Fields::kPathConnectors + Fields::kPathConnectorWidth * path,
                                              Fields::kPathConnectorWidth);
        fields.alternateBox = ReplyByte(reply, Fields::kPathBoxes + path);
    }
    return fields;
}

bool IsKnownSepConnector(const std::string& connector)
{
    return !connector.empty() && connector != "  " && connector != "??";
}

bool IsKnownSepBox(uint8_t box) { return box != 0 && box != 0xFF; }

std::string KnownSepConnector(const std::string& connector)
{
    return IsKnownSepConnector(connector) ? connector : std::string();
}

uint8_t KnownSepBox(uint8_t box) { return IsKnownSepBox(box) ? box : 0; }

SepLocation RecordSepLocation(const SepIdentifyFields& reply, const Common::shared_ptr<Core::Device>& controller)
{
    SepLocation location;
    location.connector = KnownSepConnector(reply.connector);
    location.box = KnownSepBox(reply.box);
    if (location.connector.empty() || location.box == 0 || !reply.redundantActivePath) {
        return location;
    }
    const Common::shared_ptr<Core::Device> arrayController = FindArrayControllerBelow(controller);
    if (arrayController &&
        arrayController->HasAttributeValue(ATTR_NAME_MULTI_PATH_SUPPORTED, ATTR_VALUE_MULTI_PATH_SUPPORTED_TRUE)) {
        location.alternateConnector = KnownSepConnector(reply.alternateConnector);
        location.alternateBox = KnownSepBox(reply.alternateBox);
    }
    return location;
}

bool IsAtSepLocation(const SepLocation& recorded, const SepIdentifyFields& reply)
{
    if (recorded.connector.empty() || recorded.box == 0 || !IsKnownSepConnector(reply.connector) ||
        !IsKnownSepBox(reply.box)) {
        return false;
    }
    if (!recorded.alternateConnector.empty() && recorded.alternateBox != 0) {
        return reply.redundantActivePath && reply.alternateConnector == recorded.alternateConnector &&
               reply.alternateBox == recorded.alternateBox;
    }
    return reply.connector == recorded.connector && reply.box == recorded.box;
}

}  // namespace Operations
