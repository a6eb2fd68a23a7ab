// The attribute cache over the storage bridge: every attribute text it has
// answered, and every refusal of the command that reads it, is kept per
// device until that device is refreshed or re-enumerated; the device type of a host bus adapter is its adapter type,
// and the attributes the library does not keep are routed to the fetchers.
#include "os_common/hal/storageApiExtension/StorageApiExtension.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "os_common/hal/deviceBase.h"
#include "os_common/hal/storageApiVelk/StorageApiVelk.h"
#include "os_common/installer/StorageInterfaceObject.h"
#include "os_common/threads/CommonLock.h"

namespace hal {

namespace {

// A statistics line: the label padded with blanks to 32 characters, the number.
std::string statisticsLine(const std::string& label, uint64_t number)
{
    constexpr size_t kLabelWidth = 32;
    std::string line = label;
    if (line.size() < kLabelWidth) {
        line.append(kLabelWidth - line.size(), ' ');
    }
    return line + std::to_string(number) + "\n";
}

}  // namespace

template <class Bridge>
StorageApiExtension<Bridge>::StorageApiExtension()
{
}

template <class Bridge>
StorageApiExtension<Bridge>* StorageApiExtension<Bridge>::create()
{
    auto* object = new StorageApiExtension();
    storageInterfaceObject() = object;
    return object;
}

// The cache goes first, then the bridge.
template <class Bridge>
StorageApiExtension<Bridge>::~StorageApiExtension()
{
}

template <class Bridge>
std::string StorageApiExtension<Bridge>::getAttribute(const std::string& id, const std::string& identifier)
{
    CommonLock hold(this, true);
    if (identifier.empty()) {
        throw InvalidAttributeIdentiferException(__FILE__, __LINE__)
            << "Attribute uninitialized. " << "May have asked for: " << listEmptyIdentifiers(this->symbols);
    }
    if (!attributeCache[id][identifier].empty() || isRefused(id, identifier)) {
        ++cacheHits;
    } else {
        ++cacheMisses;
        if (identifier == this->AttrType) {
            fetchDeviceType(id);
        } else if (this->isExternalAttribute(identifier)) {
            fetchExternalAttribute(id, identifier);
        } else {
            attributeCache[id][identifier] = Bridge::getAttribute(id, identifier);
        }
    }
    return attributeCache[id][identifier];
}

template <class Bridge>
void StorageApiExtension<Bridge>::refreshAll()
{
    CommonLock hold(this, true);
    attributeCache.clear();
    refusedAttributes.clear();
    Bridge::refreshAll();
}

template <class Bridge>
void StorageApiExtension<Bridge>::refreshDevice(const std::string& id)
{
    CommonLock hold(this, true);
    attributeCache[id].clear();
    refusedAttributes.erase(id);
    Bridge::refreshDevice(id);
}

template <class Bridge>
void StorageApiExtension<Bridge>::reenumerateAll()
{
    CommonLock hold(this, true);
    attributeCache.clear();
    refusedAttributes.clear();
    Bridge::reenumerateAll();
}

template <class Bridge>
void StorageApiExtension<Bridge>::reenumerateDevice(const std::string& id)
{
    CommonLock hold(this, true);
    attributeCache[id].clear();
    refusedAttributes.erase(id);
    Bridge::reenumerateDevice(id);
}

template <class Bridge>
void StorageApiExtension<Bridge>::fetchDeviceType(const std::string& id)
{
    const std::string type = Bridge::getAttribute(id, this->AttrType);
    attributeCache[id][this->AttrType] = type;
    if (type != this->HbaAttrNameType) {
        return;
    }
    // The framework tells host bus adapters apart by their type alone.
    const std::string adapterType = getAttribute(id, this->HbaAttrAdapterType);
    std::string& stored = attributeCache[id][this->AttrType];
    if (adapterType == this->HbaAttrAdapterTypeValueCsmi) {
        stored = this->HbaAttrAdapterTypeValueCsmi;
    } else if (adapterType == this->HbaAttrAdapterTypeValueNVMe) {
        stored = this->HbaAttrAdapterTypeValueNVMe;
    } else {
        stored = this->HbaAttrAdapterTypeValueGeneric;
    }
}

template <class Bridge>
int StorageApiExtension<Bridge>::deviceKind(const std::string& type)
{
    if (type == this->CtrlAttrNameType) {
        return DeviceTypeArrayController;
    }
    if (type == this->NonKorvexDriveAttrNameType) {
        return DeviceTypeNonKorvexDrive;
    }
    if (type == this->PhysicalDriveAttrNameType) {
        return DeviceTypePhysicalDrive;
    }
    return DeviceTypeUnknown;
}

template <class Bridge>
void StorageApiExtension<Bridge>::fetchExternalAttribute(const std::string& id, const std::string& identifier)
{
    using Fetcher = void (StorageApiExtension::*)(const std::string&, const std::string&);
    using Identifier = std::string StorageApiInterface::*;
    // Which fetcher serves an identifier, and for which kinds of device.
    struct Route {
        bool controller;
        bool controllerDrive;
        bool adapterDrive;
        std::vector<Identifier> identifiers;
        Fetcher fetch;
    };
    static const Route routes[] = {
        {true, false, false,
         {&StorageApiInterface::CtrlAttrImmediate, &StorageApiInterface::CtrlAttr4KiBPyrel,
          &StorageApiInterface::CtrlAttrFlashDirect},
         &StorageApiExtension::fetchControllerFlashCapabilities},
        {false, true, false, {&StorageApiInterface::PhysicalDriveAttrImmediate},
         &StorageApiExtension::fetchDriveImmediateFlash},
        {false, true, false, {&StorageApiInterface::PhysicalDriveAttrDeferredFirmware},
         &StorageApiExtension::fetchDeferredFirmware},
        {false, true, true,
         {&StorageApiInterface::PhysicalDriveAttrSPCRev, &StorageApiInterface::PhysicalDriveAttrFirmware,
          &StorageApiInterface::PhysicalDriveAttrVendor},
         &StorageApiExtension::fetchInquiryAttributes},
        {false, true, true, {&StorageApiInterface::PhysicalDriveAttrSuppWrBufModes},
         &StorageApiExtension::fetchSupportedWriteBufferModes},
        {false, true, true,
         {&StorageApiInterface::PhysicalDriveAttrDevBufSize, &StorageApiInterface::PhysicalDriveAttrNDU,
          &StorageApiInterface::PhysicalDriveAttrFFWDL, &StorageApiInterface::PhysicalDriveAttrTFWDL,
          &StorageApiInterface::PhysicalDriveAttrFastWrBufModes},
         &StorageApiExtension::fetchDownloadCapabilityPage},
        {false, true, true,
         {&StorageApiInterface::PhysicalDriveAttrActivateUcode, &StorageApiInterface::PhysicalDriveAttrPOA_SUP,
          &StorageApiInterface::PhysicalDriveAttrHRA_SUP},
         &StorageApiExtension::fetchExtendedInquiry},
        {false, true, true,
         {&StorageApiInterface::PhysicalDriveAttrSuppSMARTLogQWMask00,
          &StorageApiInterface::PhysicalDriveAttrSuppSMARTLogQWMask40,
          &StorageApiInterface::PhysicalDriveAttrSuppSMARTLogQWMask80,
          &StorageApiInterface::PhysicalDriveAttrSuppSMARTLogQWMaskC0},
         &StorageApiExtension::fetchSmartLogMasks},
        {false, true, true,
         {&StorageApiInterface::PhysicalDriveAttrSuppGPLLogQWMask00,
          &StorageApiInterface::PhysicalDriveAttrSuppGPLLogQWMask40,
          &StorageApiInterface::PhysicalDriveAttrSuppGPLLogQWMask80,
          &StorageApiInterface::PhysicalDriveAttrSuppGPLLogQWMaskC0},
         &StorageApiExtension::fetchGplLogMasks},
    };

    const int kind = deviceKind(getAttribute(id, this->AttrType));
    for (const Route& route : routes) {
        const bool served = (kind == DeviceTypeArrayController && route.controller) ||
                            (kind == DeviceTypePhysicalDrive && route.controllerDrive) ||
                            (kind == DeviceTypeNonKorvexDrive && route.adapterDrive);
        if (!served || std::none_of(route.identifiers.begin(), route.identifiers.end(),
                                    [&](Identifier member) { return this->*member == identifier; })) {
            continue;
        }
        (this->*route.fetch)(id, identifier);
        if (route.fetch == &StorageApiExtension::fetchDownloadCapabilityPage) {
            // Drives whose download page tells nothing of their download
            // timing may tell it in the download mode page.
            // A mode page the drive refused is not asked again.
            auto untold = [&](const std::string& value) { return value.empty() || value == "0"; };
            const bool modePageRefused =
                isRefused(id, this->PhysicalDriveAttrTFWDL) && isRefused(id, this->PhysicalDriveAttrFFWDL);
            if (untold(attributeCache[id][this->PhysicalDriveAttrTFWDL]) &&
                untold(attributeCache[id][this->PhysicalDriveAttrFFWDL]) && !modePageRefused) {
                fetchDownloadModePage(id, identifier);
            }
        }
        return;
    }
}

template <class Bridge>
void StorageApiExtension<Bridge>::dumpAttributeCache(std::string& text)
{
    CommonLock hold(this, true);
    size_t width = 0;
    for (const auto& [id, values] : attributeCache) {
        for (const auto& entry : values) {
            width = std::max(width, id.size() + entry.first.size() + 4);
        }
    }
    std::vector<std::string> lines;
    for (const auto& [id, values] : attributeCache) {
        for (const auto& [identifier, value] : values) {
            std::string line = "[" + id + "][" + identifier + "]";
            line.append(width - line.size(), ' ');
            lines.push_back(line + " => " + value);
        }
    }
    std::sort(lines.begin(), lines.end());
    text.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        text += (i == 0 ? "" : "\n") + lines[i];
    }
}

template <class Bridge>
std::string StorageApiExtension<Bridge>::printCacheStatistics()
{
    CommonLock hold(this, true);
    uint64_t attributes = 0;
    uint64_t bytes = 0;
    for (const auto& entry : attributeCache) {
        attributes += entry.second.size();
        for (const auto& value : entry.second) {
            bytes += value.second.size();
        }
    }
    return statisticsLine("Devices with cached attributes:", attributeCache.size()) +
           statisticsLine("Total cached attributes:", attributes) + statisticsLine("Total cache size (B):", bytes) +
           statisticsLine("Cache hits:", cacheHits) + statisticsLine("Cache misses:", cacheMisses);
}

template StorageApiExtension<StorageApiVelk>::StorageApiExtension();
template StorageApiExtension<StorageApiVelk>* StorageApiExtension<StorageApiVelk>::create();
template StorageApiExtension<StorageApiVelk>::~StorageApiExtension();
template std::string StorageApiExtension<StorageApiVelk>::getAttribute(const std::string&, const std::string&);
template void StorageApiExtension<StorageApiVelk>::refreshAll();
template void StorageApiExtension<StorageApiVelk>::refreshDevice(const std::string&);
template void StorageApiExtension<StorageApiVelk>::reenumerateAll();
template void StorageApiExtension<StorageApiVelk>::reenumerateDevice(const std::string&);
template void StorageApiExtension<StorageApiVelk>::fetchDeviceType(const std::string&);
template int StorageApiExtension<StorageApiVelk>::deviceKind(const std::string&);
template void StorageApiExtension<StorageApiVelk>::fetchExternalAttribute(const std::string&, const std::string&);
template void StorageApiExtension<StorageApiVelk>::dumpAttributeCache(std::string&);
template std::string StorageApiExtension<StorageApiVelk>::printCacheStatistics();

}  // namespace hal
