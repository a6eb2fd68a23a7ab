// The flash abilities an array controller reports for itself and for its
// drives, and the firmware a drive's deferred update waits to install: read
// with the controller's own identify and deferred-update commands.
#include <array>
#include <cstring>

#include "os_common/hal/storageApiExtension/StorageApiExtension.h"
#include "os_common/hal/storageApiExtension/StorageApiExtensionFetchers.h"
#include "os_common/hal/storageApiVelk/StorageApiVelk.h"

namespace hal {

namespace {

constexpr uint32_t kIdentifyControllerSize = 1024;
constexpr size_t kFlashFeatureByte = 271;  // bit 1: immediate flashes taken
constexpr size_t kFlashKindByte = 287;     // bit 0: large scripts, bit 1: direct flashes

constexpr uint32_t kIdentifyDriveSize = 2560;
constexpr size_t kDriveFlashByte = 1223;  // bit 7: the drive takes immediate flashes

constexpr uint32_t kDeferredStatusSize = 156;
constexpr uint32_t kDeferredStatusMinimum = 92;
constexpr size_t kDeferredStatusWord = 8;     // bits 0 and 1: an update is waiting
constexpr size_t kDeferredFirmwareAt = 88;    // the waiting firmware's revision
constexpr size_t kDeferredRevisionSize = 4;
constexpr char kScriptSignature[4] = {'r', 'B', 'l', 'C'};

} // namespace

template <class Bridge>
void StorageApiExtension<Bridge>::fetchControllerFlashCapabilities(const std::string& id,
                                                                   const std::string& identifier)
{
    using namespace fetchers;
    logFetching(identifier);
    std::array<uint8_t, kIdentifyControllerSize> identify{};
    if (!this->BMIC_IdentifyController(id, identify.data())) return;
    std::map<std::string, std::string>& values = this->attributeCache[id];
    values[this->CtrlAttr4KiBPyrel] = flagText(bitSet(identify.data(), kFlashKindByte, 0));
    const bool immediate = bitSet(identify.data(), kFlashFeatureByte, 1);
    values[this->CtrlAttrImmediate] = flagText(immediate);
    values[this->CtrlAttrFlashDirect] = flagText(immediate && bitSet(identify.data(), kFlashKindByte, 1));
}

template <class Bridge>
void StorageApiExtension<Bridge>::fetchDriveImmediateFlash(const std::string& id, const std::string& identifier)
{
    using namespace fetchers;
    logFetching(identifier);
    std::array<uint8_t, kIdentifyDriveSize> identify{};
    if (!this->BMIC_IdentifyPhysicalDrive(id, identify.data())) return;
    this->attributeCache[id][this->PhysicalDriveAttrImmediate] = flagText(bitSet(identify.data(), kDriveFlashByte, 7));
}

template <class Bridge>
void StorageApiExtension<Bridge>::fetchDeferredFirmware(const std::string& id, const std::string& identifier)
{
    using namespace fetchers;
    logFetching(identifier);
    std::array<uint8_t, kDeferredStatusSize> status{};
    uint32_t size = kDeferredStatusSize;
    std::string firmware;
    // A buffer that begins with the script's signature holds a script, not
    // the status block.
    if (this->BMIC_SenseDeferredUpdateStatus(id, status.data(), size) && size >= kDeferredStatusMinimum &&
        std::memcmp(status.data(), kScriptSignature, sizeof kScriptSignature) != 0 &&
        (status[kDeferredStatusWord] & 0x03) != 0) {
        // Only a block moved up to the revision's end gets here (size is
        // the bytes moved); a revision of fewer than four characters ends
        // at its first NUL.
        const char* revision = reinterpret_cast<const char*>(status.data()) + kDeferredFirmwareAt;
        firmware.assign(revision, ::strnlen(revision, kDeferredRevisionSize));
    }
    this->attributeCache[id][this->PhysicalDriveAttrDeferredFirmware] = firmware;
}

template void StorageApiExtension<StorageApiVelk>::fetchControllerFlashCapabilities(const std::string&,
                                                                                    const std::string&);
template void StorageApiExtension<StorageApiVelk>::fetchDriveImmediateFlash(const std::string&, const std::string&);
template void StorageApiExtension<StorageApiVelk>::fetchDeferredFirmware(const std::string&, const std::string&);

} // namespace hal
