/*
 * Turns a StorageDeviceProperty reply into address fields: the bus type comes from the fixed
 * descriptor, and the vendor, product and serial number are texts the descriptor points at by byte
 * offset, each read through ReplyTextAt so that no read passes the reply's end.
 */
#include "velk/system/DiskDescriptor.h"

#include "velk/core/Conversions.h"

#include "platform/storage_query.h"

#include <cstring>

namespace Core::SysMod {

namespace {

constexpr std::size_t ModelVendorWidth = 8;

// Copies rather than casts, so a field reads correctly at any alignment of the reply buffer.
uint32_t ReadField(const uint8_t* reply, std::size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, reply + offset, sizeof value);
    return value;
}

}  // namespace

const char* DiskBusTypeName(uint32_t busType)
{
    switch (busType) {
    case BusTypeAta:
    case BusTypeSata:
        return "ATA";
    case BusTypeScsi:
    case BusTypeSas:
        return "SCSI";
    case BusTypeRAID:
        return "RAID";
    case BusTypeNvme:
        return "NVME";
    default:
        return "OTHER";
    }
}

std::string DiskModelText(const std::string& vendor, const std::string& product)
{
    std::string model = Common::Trim(vendor);
    // Pads a short vendor so the product starts in column 9, e.g. "HP" and "EG0300FBDBR" give "HP
    // EG0300FBDBR"; an empty vendor pads to blanks only, which the outer Trim removes, leaving the
    // product alone.
    if (model.size() < ModelVendorWidth) {
        model.resize(ModelVendorWidth, ' ');
    }
    return Common::Trim(model + Common::Trim(product));
}

std::string ReplyTextAt(const uint8_t* reply, std::size_t replySize, uint32_t offset)
{
    // An offset of 0 means the descriptor gives no such text.
    if (reply == nullptr || offset == 0 || offset >= replySize) {
        return std::string();
    }
    return Common::FieldToString(reinterpret_cast<const char*>(reply + offset), replySize - offset);
}

void ApplyDiskDescriptor(const uint8_t* reply, std::size_t replySize, DeviceAddress& fields)
{
    // Too short to hold the fixed descriptor: only the bus type is written, as the name for type
    // 0.
    if (reply == nullptr || replySize < sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
        fields[FieldBusType] = DiskBusTypeName(0);
        return;
    }
    fields[FieldBusType] = DiskBusTypeName(ReadField(reply, offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType)));
    const uint32_t vendorOffset = ReadField(reply, offsetof(STORAGE_DEVICE_DESCRIPTOR, VendorIdOffset));
    const uint32_t productOffset = ReadField(reply, offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductIdOffset));
    const uint32_t serialOffset = ReadField(reply, offsetof(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset));
    const auto inside = [replySize](uint32_t offset) { return offset >= 1 && offset < replySize; };
    // The vendor offset is not checked here because ReplyTextAt turns an absent or outside one
    // into an empty vendor.
    if (!inside(productOffset) || !inside(serialOffset)) {
        return;
    }
    fields[FieldModel] = DiskModelText(ReplyTextAt(reply, replySize, vendorOffset),
                                       ReplyTextAt(reply, replySize, productOffset));
    fields[FieldSerialNumber] = Common::Trim(ReplyTextAt(reply, replySize, serialOffset));
}

}  // namespace Core::SysMod
