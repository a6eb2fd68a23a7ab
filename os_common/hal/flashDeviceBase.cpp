/*
 * Implements the flash node's log and flash-kind bookkeeping, plus the flash-kind and direct-flash
 * checks for controllers and enclosure processors; setFlashKind reaches each subclass's check
 * through the virtual supportsFlashKind.
 */
#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/flashDevice.h"
#include "os_common/hal/storageApiInterface.h"

namespace hal {

FlashDeviceBase::FlashDeviceBase(std::string id, StorageApiInterface* hwInterface)
    : DeviceBase(std::move(id), hwInterface)
{
}

std::string FlashDeviceBase::print() const
{
    std::string text = DeviceBase::print();
    if (!flashLog.empty()) {
        // Log lines are indented by a tab and two spaces under a Log heading: a log "a\nb" appends
        // "\tLog:\n\t  a\n\t  b\n".
        text += "\tLog:\n\t  " + replaceAll(flashLog, "\n", "\n\t  ") + "\n";
    }
    return text;
}

bool FlashDeviceBase::verifyFirmwareRevision(std::string /*expected*/)
{
    return false;
}

bool FlashDeviceBase::supportsFlashKind(int32_t /*kind*/) const
{
    return false;
}

bool FlashDeviceBase::setFlashKind(int32_t kind, bool force)
{
    // With force an unsupported kind is stored anyway, but the answer still reports the real
    // support.
    const bool supported = supportsFlashKind(kind);
    if (supported || force) {
        flashKind = kind;
    }
    return supported;
}

int FlashDeviceBase::write(const char* data, int length)
{
    // Null data or a negative length appends nothing and reports zero bytes.
    if (data == nullptr || length < 0) {
        return 0;
    }
    flashLog.append(data, static_cast<size_t>(length));
    return length;
}

bool FlashDevice::SEP::supportsFlashKind(int32_t kind) const
{
    return hwInterface != nullptr && kind == FlashKindDeferred;
}

bool FlashDevice::Ctrl::supportsFlashKind(int32_t kind) const
{
    return hwInterface != nullptr && kind == FlashKindDeferred;
}

bool FlashDevice::Ctrl::supportsDirectFlash(int32_t kind) const
{
    // Only array controllers with an interface, asked for the immediate or deferred kind, go on to
    // the mode checks.
    if (hwInterface == nullptr || (kind != FlashKindImmediate && kind != FlashKindDeferred) ||
        getDeviceType() != DeviceTypeArrayController) {
        return false;
    }
    const StorageApiInterface& api = *hwInterface;
    // A controller that is, or is about to become, a plain host bus adapter,
    // or whose mode is undetermined, carries no direct flash.
    const std::string mode = getAttribute(api.CtrlAttrControllerMode);
    if (mode == api.CtrlAttrControllerModeValueHba ||
        getAttribute(api.CtrlAttrPendingControllerMode) == api.CtrlAttrPendingControllerModeValueHba ||
        mode == api.CtrlAttrControllerModeValueUnknown) {
        return false;
    }
    // A direct-flash attribute of "1" refuses only the immediate kind; the deferred kind continues
    // to the final check.
    if (kind == FlashKindImmediate && getAttribute(api.CtrlAttrFlashDirect) == "1") {
        return false;
    }
    return getAttribute(api.CtrlAttrZmrMode) != api.CtrlAttrZmrModeValueTrue;
}

} // namespace hal
