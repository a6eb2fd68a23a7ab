#include "support/storage_api_double.h"

#include <algorithm>
#include <cstring>

#include "os_common/hal/storageApiExtension/StorageApiExtension.h"
#include "os_common/hal/storageApiExternalAttributes.h"
#include "os_common/hal/storageApiVelk/StorageApiVelk.h"
#include "platform/thread.h"

namespace haltest {

StorageApiDouble::Device& StorageApiDouble::add(const std::string& id, const std::string& parent,
                                                const std::string& type)
{
    Device& d = devices[id];
    d = Device{};
    d.parent = parent;
    d.attributes[AttrType] = type;
    return d;
}

void StorageApiDouble::remove(const std::string& id)
{
    devices.erase(id);
}

void StorageApiDouble::set(const std::string& id, const std::string& identifier, const std::string& value)
{
    devices.at(id).attributes[identifier] = value;
}

void StorageApiDouble::associate(const std::string& id, const std::string& other)
{
    devices.at(id).associated.push_back(other);
}

void StorageApiDouble::reenumerateAll()
{
    ++reenumerations;
    if (onReenumerate) {
        onReenumerate();
    }
}

bool StorageApiDouble::isExternalAttribute(std::string identifier)
{
    return hal::isExternalIdentifier(*this, identifier);
}

std::string StorageApiDouble::getAttribute(const std::string& id, const std::string& identifier)
{
    // An identifier the interface never bound is the caller's error, as in
    // the attribute cache of the real interface.
    using Cache = hal::StorageApiExtension<hal::StorageApiVelk>;
    if (identifier.empty()) {
        throw Cache::InvalidAttributeIdentiferException(__FILE__, __LINE__)
            << "Attribute uninitialized. " << "May have asked for: " << Cache::listEmptyIdentifiers(symbols);
    }
    ++getAttributeCalls;
    const auto found = devices.find(id);
    if (found == devices.end()) {
        return {};
    }
    const auto& attributes = found->second.attributes;
    auto read = [&](const std::string& name) {
        const auto value = attributes.find(name);
        return value == attributes.end() ? std::string() : value->second;
    };
    // A host bus adapter's type is its adapter type.
    if (identifier == AttrType && read(AttrType) == HbaAttrNameType) {
        const std::string adapter = read(HbaAttrAdapterType);
        if (adapter == HbaAttrAdapterTypeValueCsmi || adapter == HbaAttrAdapterTypeValueNVMe) {
            return adapter;
        }
        return HbaAttrAdapterTypeValueGeneric;
    }
    return read(identifier);
}

void StorageApiDouble::collectDescendants(const std::string& parentId, const std::string& typeValue,
                                          IdSet& ids) const
{
    for (const auto& [id, d] : devices) {
        if (d.parent != parentId) {
            continue;
        }
        const auto type = d.attributes.find(AttrType);
        if (type != d.attributes.end() && type->second == typeValue) {
            ids.insert(id);
        }
        collectDescendants(id, typeValue, ids);
    }
}

void StorageApiDouble::collectDeviceIds(const std::string& parentId, const std::string& typeValue, IdSet& ids)
{
    if (!deviceExists(parentId)) {
        return;
    }
    if (!typeValue.empty()) {
        collectDescendants(parentId, typeValue, ids);
        return;
    }
    for (const auto& [id, d] : devices) {
        if (d.parent == parentId ||
            std::find(d.alsoUnder.begin(), d.alsoUnder.end(), parentId) != d.alsoUnder.end()) {
            ids.insert(id);
        }
    }
}

StorageApiDouble::IdSet StorageApiDouble::getDeviceIds(const std::string& parentId, const std::string& typeValue)
{
    IdSet ids;
    collectDeviceIds(parentId, typeValue, ids);
    return ids;
}

void StorageApiDouble::collectAssociatedIds(const std::string& id, IdSet& ids)
{
    const auto found = devices.find(id);
    if (found != devices.end()) {
        ids.insert(found->second.associated.begin(), found->second.associated.end());
    }
}

StorageApiDouble::IdSet StorageApiDouble::getAssociatedIds(const std::string& id)
{
    IdSet ids;
    collectAssociatedIds(id, ids);
    return ids;
}

bool StorageApiDouble::record(const std::string& name, const std::string& id, std::vector<uint8_t> bytes,
                              uint32_t mode, uint32_t modeSpecificBits, bool activate)
{
    // A killed thread's device I/O never reaches the device.
    if (!plat::mayPerformIo()) {
        return false;
    }
    commands.push_back({name, id, mode, modeSpecificBits, activate, std::move(bytes)});
    const int call = ++callCounts[name];
    const auto nth = failingCall.find(name);
    if (nth != failingCall.end() && nth->second == call) {
        return false;
    }
    return devices.count(id) != 0 && std::find(failing.begin(), failing.end(), name) == failing.end();
}

void StorageApiDouble::applyDownloadRevision(const std::string& id)
{
    Device& d = devices.at(id);
    if (d.revisionAfterDownload.empty()) {
        return;
    }
    std::string revision = d.revisionAfterDownload;
    if (d.inquiry.size() >= 36) {
        revision.resize(4, ' ');
        std::memcpy(&d.inquiry[32], revision.data(), 4);
    }
    if (d.identify.size() >= 54) {
        revision = d.revisionAfterDownload;
        revision.resize(8, ' ');
        // ATA strings hold two characters a word, the first in the high byte.
        for (size_t i = 0; i < 8; i += 2) {
            d.identify[46 + i] = static_cast<uint8_t>(revision[i + 1]);
            d.identify[46 + i + 1] = static_cast<uint8_t>(revision[i]);
        }
    }
}

std::vector<std::string> StorageApiDouble::commandNames() const
{
    std::vector<std::string> names;
    for (const Command& c : commands) {
        names.push_back(c.name);
    }
    return names;
}

bool StorageApiDouble::SCSI_Inquiry(const std::string& id, uint8_t* buffer, uint32_t& size)
{
    const bool ok = record("SCSI_Inquiry", id) && buffer != nullptr && size >= 95;
    if (ok) {
        const auto& data = devices.at(id).inquiry;
        std::memcpy(buffer, data.data(), std::min<size_t>(data.size(), 95));
    }
    size = ok ? 95 : 0;
    return ok;
}

bool StorageApiDouble::SCSI_ModeSense(const std::string& id, uint8_t, uint8_t, uint8_t*, uint32_t)
{
    return record("SCSI_ModeSense", id);
}

bool StorageApiDouble::SCSI_InquiryVPD(const std::string& id, uint8_t, uint8_t*, uint32_t)
{
    return record("SCSI_InquiryVPD", id);
}

bool StorageApiDouble::SCSI_ReportSupportedWriteBufferModes(const std::string& id)
{
    record("SCSI_ReportSupportedWriteBufferModes", id);
    return false;
}

bool StorageApiDouble::BMIC_IdentifyController(const std::string& id, uint8_t*)
{
    return record("BMIC_IdentifyController", id);
}

bool StorageApiDouble::BMIC_IdentifyPhysicalDrive(const std::string& id, uint8_t*)
{
    return record("BMIC_IdentifyPhysicalDrive", id);
}

bool StorageApiDouble::BMIC_WriteDeferredUpdate(const std::string& id, const uint8_t* buffer, int32_t size,
                                                HeartbeatInterface& heartbeat)
{
    if (buffer == nullptr || size <= 0) {
        return false;
    }
    heartbeat.beat();
    return record("BMIC_WriteDeferredUpdate", id, std::vector<uint8_t>(buffer, buffer + size));
}

bool StorageApiDouble::BMIC_ReadDeferredUpdate(const std::string& id, uint8_t**, uint32_t*)
{
    return record("BMIC_ReadDeferredUpdate", id);
}

bool StorageApiDouble::BMIC_SetDeferredUpdateStatus(const std::string& id, uint32_t status)
{
    return record("BMIC_SetDeferredUpdateStatus", id, {}, status);
}

bool StorageApiDouble::BMIC_SenseDeferredUpdateStatus(const std::string& id, uint8_t* buffer, uint32_t& size)
{
    const bool ok = record("BMIC_SenseDeferredUpdateStatus", id) && buffer != nullptr &&
                    !devices.at(id).statusSense.empty();
    if (!ok) {
        size = 0;
        return false;
    }
    const auto& reply = devices.at(id).statusSense;
    size = static_cast<uint32_t>(std::min<size_t>(size, reply.size()));
    std::memcpy(buffer, reply.data(), size);
    return true;
}

bool StorageApiDouble::SCSI_WriteBuffer(const std::string& id, const uint8_t* buffer, uint32_t size, uint8_t mode,
                                        uint8_t modeSpecificBits, bool activate, HeartbeatInterface& heartbeat)
{
    heartbeat.beat();
    std::vector<uint8_t> bytes(buffer, buffer + size);
    const bool ok = record("SCSI_WriteBuffer", id, bytes, mode, modeSpecificBits, activate);
    if (ok && mode == 0x0A) {
        devices.at(id).echoBuffer = std::move(bytes);
    } else if (ok) {
        applyDownloadRevision(id);
    }
    return ok;
}

bool StorageApiDouble::SCSI_ReadBuffer(const std::string& id, uint8_t mode, uint8_t* buffer, uint32_t& size)
{
    const bool ok = record("SCSI_ReadBuffer", id, {}, mode);
    if (!ok) {
        size = 0;
        return false;
    }
    const auto& echo = devices.at(id).echoBuffer;
    size = static_cast<uint32_t>(std::min<size_t>(size, echo.size()));
    std::memcpy(buffer, echo.data(), size);
    return true;
}

bool StorageApiDouble::ATA_IdentifyDevice(const std::string& id, uint8_t* buffer, uint32_t& size)
{
    const bool ok = record("ATA_IdentifyDevice", id) && buffer != nullptr && size == 512;
    if (ok) {
        const auto& data = devices.at(id).identify;
        std::memcpy(buffer, data.data(), std::min<size_t>(data.size(), 512));
    }
    size = ok ? 512 : 0;
    return ok;
}

bool StorageApiDouble::ATA_ReadLogExt(const std::string& id, uint8_t, uint16_t, uint8_t*, uint32_t& size)
{
    const bool ok = record("ATA_ReadLogExt", id);
    size = ok ? size : 0;
    return ok;
}

bool StorageApiDouble::ATA_SMARTReadLog(const std::string& id, uint8_t, uint8_t, uint8_t*, uint32_t& size)
{
    const bool ok = record("ATA_SMARTReadLog", id);
    size = ok ? size : 0;
    return ok;
}

bool StorageApiDouble::ATA_DownloadMicrocode(const std::string& id, const uint8_t* buffer, uint32_t size,
                                             uint8_t mode, bool activate, HeartbeatInterface& heartbeat)
{
    heartbeat.beat();
    const bool ok =
        record("ATA_DownloadMicrocode", id, std::vector<uint8_t>(buffer, buffer + size), mode, 0, activate);
    if (ok) {
        applyDownloadRevision(id);
    }
    return ok;
}

bool StorageApiDouble::flashControllerFirmware(const std::string& id, const uint8_t* image, uint32_t size)
{
    return record("flashControllerFirmware", id, image != nullptr ? std::vector<uint8_t>(image, image + size)
                                                                  : std::vector<uint8_t>{});
}

bool StorageApiDouble::readBootStrap(const std::string& id, uint8_t* buffer, uint32_t size)
{
    if (!record("readBootStrap", id) || buffer == nullptr) {
        return false;
    }
    const auto& area = devices.at(id).bootStrap;
    std::memcpy(buffer, area.data(), std::min<size_t>(size, area.size()));
    return true;
}

bool StorageApiDouble::writeBootStrap(const std::string& id, const uint8_t* data, uint32_t size, uint32_t offset)
{
    const std::vector<uint8_t> bytes = data != nullptr ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>{};
    if (!record("writeBootStrap", id, bytes, offset)) {
        return false;
    }
    auto& area = devices.at(id).bootStrap;
    if (data == nullptr || offset > area.size() || size > area.size() - offset) {
        return false;
    }
    std::memcpy(area.data() + offset, data, size);
    return true;
}

bool StorageApiDouble::flashSepFirmware(const std::string& id, const uint8_t* image, uint32_t size)
{
    return record("flashSepFirmware", id, image != nullptr ? std::vector<uint8_t>(image, image + size)
                                                           : std::vector<uint8_t>{});
}

} // namespace haltest
