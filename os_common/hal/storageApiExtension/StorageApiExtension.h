#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>

#include "os_common/exception_handling/RuntimeExceptionBase.h"

namespace hal {

// The process-wide storage interface: the bridge given as Bridge, with a
// per-device cache of every attribute text it has answered, and the
// flash-related attributes the library does not keep computed from commands.
template <class Bridge>
class StorageApiExtension : public Bridge {
public:
    // An attribute read with an empty identifier (one the interface never
    // bound). Defined here, with no code of the bridge, so that doubles of the
    // storage interface can raise it too.
    class InvalidAttributeIdentiferException : public RuntimeExceptionBase {
    public:
        InvalidAttributeIdentiferException(const char* file, int line)
            : RuntimeExceptionBase("Invalid/uninitialized attribute identifier", file, line)
        {
        }
    };

    // The symbols whose identifier text is empty, in symbol order, joined by
    // ",": what a read with an empty identifier may have asked for.
    static std::string listEmptyIdentifiers(const std::map<std::string, std::string>& symbols)
    {
        std::string list;
        for (const auto& [symbol, text] : symbols) {
            if (text.empty()) {
                list += list.empty() ? symbol : "," + symbol;
            }
        }
        return list;
    }

    // Builds the object, makes it the process-wide storage interface and
    // answers it.
    static StorageApiExtension* create();

    ~StorageApiExtension() override;

    std::string getAttribute(const std::string& id, const std::string& identifier) override;
    void refreshAll() override;
    void refreshDevice(const std::string& id) override;
    void reenumerateAll() override;
    void reenumerateDevice(const std::string& id) override;

    virtual void dumpAttributeCache(std::string& text);
    virtual std::string printCacheStatistics();

protected:
    StorageApiExtension();

    // ---- Cache (StorageApiExtensionCache.cpp).
    void fetchDeviceType(const std::string& id);
    void fetchExternalAttribute(const std::string& id, const std::string& identifier);
    int deviceKind(const std::string& type);

    // ---- External attribute fetchers (StorageApiExtensionFetchers*.cpp).
    void fetchControllerFlashCapabilities(const std::string& id, const std::string& identifier);
    void fetchDriveImmediateFlash(const std::string& id, const std::string& identifier);
    void fetchDeferredFirmware(const std::string& id, const std::string& identifier);
    void fetchInquiryAttributes(const std::string& id, const std::string& identifier);
    void fetchAtaFirmwareRevision(const std::string& id);
    void fetchSupportedWriteBufferModes(const std::string& id, const std::string& identifier);
    uint8_t readAtaDownloadCapabilities(const std::string& id);
    // A 512-byte page of an ATA log, read only when the drive's log
    // directories list the log: by READ LOG EXT, else by SMART READ LOG of
    // pages 0 to the page.
    bool readListedAtaLog(const std::string& id, uint8_t log, uint8_t page, uint8_t* buffer, uint32_t& size);
    void fetchDownloadCapabilityPage(const std::string& id, const std::string& identifier);
    void fetchDownloadModePage(const std::string& id, const std::string& identifier);
    void fetchExtendedInquiry(const std::string& id, const std::string& identifier);
    void fetchSmartLogMasks(const std::string& id, const std::string& identifier);
    void fetchGplLogMasks(const std::string& id, const std::string& identifier);
    uint64_t readNumericAttribute(const std::string& id, const std::string& identifier);

    // Sends a command that reads the identifiers; when the drive refuses it
    // (CHECK CONDITION, ILLEGAL REQUEST), their empty values are its answer
    // and are kept until the device is refreshed or re-enumerated.
    template <class Send>
    bool readOrKeepRefusal(const std::string& id, std::initializer_list<const std::string*> identifiers, Send send)
    {
        this->commandRefused = false;
        if (send()) return true;
        if (this->commandRefused) {
            for (const std::string* identifier : identifiers) refusedAttributes[id].insert(*identifier);
        }
        return false;
    }
    // Whether the device's empty value of the identifier is a kept refusal.
    bool isRefused(const std::string& id, const std::string& identifier) const
    {
        const auto device = refusedAttributes.find(id);
        return device != refusedAttributes.end() && device->second.count(identifier) != 0;
    }

    uint32_t cacheHits = 0;
    uint32_t cacheMisses = 0;
    std::map<std::string, std::map<std::string, std::string>> attributeCache;
    // Per device, the identifiers whose command the device refused.
    std::map<std::string, std::set<std::string>> refusedAttributes;
};

} // namespace hal
