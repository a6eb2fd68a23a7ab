/*
 * Decides whether devices count as healthy from their status attributes, read through the storage
 * interface. checkStatus is the core test. The associate, associated-subtree and ancestor checks
 * apply it to related nodes, the host check uses its own rules, and each stops at the first
 * failure, leaving that node's reason in the caller's string. Each check has a reason-less form
 * that discards the text. Blank status readings count as healthy, and types without a status
 * attribute pass.
 */
#include <algorithm>

#include "os_common/generic/TextFunctions.h"
#include "os_common/hal/deviceBase.h"
#include "os_common/hal/flashDevice.h"
#include "os_common/hal/storageApiInterface.h"

namespace hal {

namespace {

// Reason text for types that these checks do not inspect; the checks still return true with it.
constexpr const char* kUnknownDevice = "UNKNOWN DEVICE";

// The status attribute of a type code and the value it has when healthy.
bool statusIdentifiers(const StorageApiInterface& api, int32_t type, const std::string*& status,
                       const std::string*& healthy)
{
    // Points status and healthy at members of api, so they stay valid only as long as api does. It
    // returns false for types without a per-type status attribute; checkStatus handles those types
    // before calling.
    switch (type) {
    case DeviceTypeExpander:
        status = &api.ExpanderAttrStatus;
        healthy = &api.ExpanderAttrStatusValueOk;
        return true;
    case DeviceTypeSep:
        status = &api.SEPAttrStatus;
        healthy = &api.SEPAttrStatusValueOk;
        return true;
    case DeviceTypeEnclosure:
        status = &api.EnclosureAttrStatus;
        healthy = &api.EnclosureAttrStatusValueOk;
        return true;
    case DeviceTypePhysicalDrive:
    case DeviceTypePhysicalDrive4kn:
    case DeviceTypeNonKorvexDrive:
        status = &api.PhysicalDriveAttrStatus;
        healthy = &api.PhysicalDriveAttrStatusValueOk;
        return true;
    case DeviceTypeDriveCage:
        status = &api.DriveCageAttrStatus;
        healthy = &api.DriveCageAttrStatusValueOk;
        return true;
    case DeviceTypeGenericHba:
    case DeviceTypeCsmiHba:
    case DeviceTypeNvmeHba:
        status = &api.HbaAttrStatus;
        healthy = &api.HbaAttrStatusValueOk;
        return true;
    case DeviceTypeArray:
        status = &api.ArrayAttrStatus;
        healthy = &api.ArrayAttrStatusValueOk;
        return true;
    case DeviceTypeLogicalDrive:
        status = &api.LunAttrStatus;
        healthy = &api.LunAttrStatusValueOk;
        return true;
    default:
        return false;
    }
}

}  // namespace

std::string DeviceBase::getControllerStatusText() const
{
    // Only array controllers have this text; any other node, or a node without an interface, gives
    // an empty string.
    if (hwInterface == nullptr || getDeviceType() != DeviceTypeArrayController) {
        return {};
    }
    const StorageApiInterface& api = *hwInterface;
    std::string text = getAttribute(api.CtrlAttrStatus);
    const std::string trimmed = trim(text);
    // State and cache lines are added only when the trimmed status is non-empty and differs from
    // the healthy value; for example, a status of Failed yields four lines.
    if (!trimmed.empty() && trimmed != api.CtrlAttrStatusValueOk) {
        text += "\nState:              " + getAttribute(api.CtrlAttrState) +
                "\nCache Status:       " + getAttribute(api.CtrlCacheAttrStatus) +
                "\nCache State:        " + getAttribute(api.CtrlCacheAttrState);
    }
    return text;
}

bool DeviceBase::checkStatus(std::string& reason) const
{
    // The reason is cleared first; without an interface the device counts as failed with an empty
    // reason.
    reason.clear();
    if (hwInterface == nullptr) {
        return false;
    }
    const StorageApiInterface& api = *hwInterface;
    const int32_t type = getDeviceType();
    switch (type) {
    case DeviceTypeMirrorGroup:
    case DeviceTypeParityGroup:
    case DeviceTypePort:
        return true;
    // An unknown type passes, but the reason names it as unknown.
    case DeviceTypeUnknown:
        reason = kUnknownDevice;
        return true;
    case DeviceTypeArrayController:
        reason = trim(getControllerStatusText());
        // The extra state and cache lines appear only when the status is unhealthy, so comparing
        // the whole text with the healthy value still works.
        return reason.empty() || reason == api.CtrlAttrStatusValueOk;
    default:
        break;
    }
    const std::string* status = nullptr;
    const std::string* healthy = nullptr;
    if (!statusIdentifiers(api, type, status, healthy)) {
        return true;
    }
    // The reason holds the raw status even when the result is true.
    reason = getAttribute(*status);
    // A blank status reading counts as healthy.
    if (trim(reason).empty()) {
        return true;
    }
    if (reason == *healthy) {
        return true;
    }
    // A drive that predicts failure still passes; every other unhealthy value fails.
    return isDriveTypeCode(type) && reason == api.PhysicalDriveAttrStatusValuePredictiveFailure;
}

bool DeviceBase::isStatusOk() const
{
    std::string reason;
    return checkStatus(reason);
}

bool DeviceBase::checkHostStatus(std::string& reason) const
{
    reason.clear();
    if (hwInterface == nullptr) {
        return false;
    }
    const StorageApiInterface& api = *hwInterface;
    switch (getDeviceType()) {
    case DeviceTypeSep:
        reason = getAttribute(api.SEPAttrStatus);
        // A SEP host passes when its status is blank or healthy.
        return trim(reason).empty() || reason == api.SEPAttrStatusValueOk;
    case DeviceTypeArrayController: {
        reason = trim(getControllerStatusText());
        if (reason.empty() || reason == api.CtrlAttrStatusValueOk) {
            return true;
        }
        // A degraded controller still serves as a host; only one that cannot
        // be reached or is not recognised does not.
        const std::string state = getAttribute(api.CtrlAttrState);
        return state != api.CtrlAttrStateValueCommunicationError && state != api.CtrlAttrStateValueNotRecognized;
    }
    default:
        // Other types are not judged as hosts and pass with the unknown-device reason.
        reason = kUnknownDevice;
        return true;
    }
}

bool DeviceBase::isHostStatusOk() const
{
    std::string reason;
    return checkHostStatus(reason);
}

bool DeviceBase::checkAssociatesStatus(std::string& reason) const
{
    reason.clear();
    // Stops at the first failing associate. On success the reason holds the last associate's
    // status text, which need not be empty.
    for (const DeviceBase* associate : associates) {
        if (!associate->checkStatus(reason)) {
            return false;
        }
    }
    return true;
}

bool DeviceBase::areAssociatesOk() const
{
    std::string reason;
    return checkAssociatesStatus(reason);
}

bool DeviceBase::checkAssociatedSubtreeStatus(std::string& reason) const
{
    reason.clear();
    for (const DeviceBase* associate : associates) {
        // Port associates are skipped. Only one level below each other associate is checked: its
        // own associates and its direct children, not theirs.
        if (associate->isDeviceType(DeviceTypePort)) {
            continue;
        }
        for (const DeviceBase* next : associate->associates) {
            if (!next->checkStatus(reason)) {
                return false;
            }
        }
        for (const DeviceBase* child : associate->children) {
            if (!child->checkStatus(reason)) {
                return false;
            }
        }
    }
    return true;
}

bool DeviceBase::isAssociatedSubtreeOk() const
{
    std::string reason;
    return checkAssociatedSubtreeStatus(reason);
}

bool DeviceBase::checkAncestorsStatus(std::string& reason) const
{
    reason.clear();
    // The loop stops before the root, which is never checked; for a drive under a controller under
    // the root, only the controller is checked.
    for (const DeviceBase* ancestor = parent; ancestor != nullptr && ancestor->parent != nullptr;
         ancestor = ancestor->parent) {
        if (!ancestor->checkStatus(reason)) {
            return false;
        }
    }
    return true;
}

bool DeviceBase::areAncestorsOk() const
{
    std::string reason;
    return checkAncestorsStatus(reason);
}

bool DeviceBase::checkSepZoning(std::string& reason) const
{
    reason.clear();
    // Non-SEP nodes pass with the unknown-device reason. For a SEP, hwInterface must be set;
    // isSepZoningOk checks this first.
    if (getDeviceType() != DeviceTypeSep) {
        reason = kUnknownDevice;
        return true;
    }
    const StorageApiInterface& api = *hwInterface;
    const std::string product = getAttribute(api.SEPAttrProduct);
    // Only products listed in zoningRestrictedSepProducts are restricted; any other product
    // passes.
    if (std::find(zoningRestrictedSepProducts.begin(), zoningRestrictedSepProducts.end(), product) ==
        zoningRestrictedSepProducts.end()) {
        return true;
    }
    // Any non-root ancestor that reports zoning enabled fails the check, and the reason holds that
    // reading.
    for (const DeviceBase* ancestor = parent; ancestor != nullptr && ancestor->parent != nullptr;
         ancestor = ancestor->parent) {
        reason = ancestor->getAttribute(api.CtrlAttrZoningEnabled);
        if (reason == api.CtrlAttrZoningEnabledTrue) {
            return false;
        }
    }
    return true;
}

bool DeviceBase::isSepZoningOk() const
{
    std::string reason;
    return hwInterface != nullptr && checkSepZoning(reason);
}

bool DeviceBase::isMakerBranded() const
{
    if (hwInterface == nullptr) {
        return false;
    }
    // Anything that is not a SAS Disk passes; only SAS disks are judged by their vendor reading.
    const auto* disk = dynamic_cast<const FlashDevice::Disk*>(this);
    if (disk == nullptr || !disk->matches(FlashDevice::Disk::kInterfaceSas)) {
        return true;
    }
    return getAttribute(hwInterface->PhysicalDriveAttrVendor) == hwInterface->PhysicalDriveAttrVendorValueXQ;
}

} // namespace hal
