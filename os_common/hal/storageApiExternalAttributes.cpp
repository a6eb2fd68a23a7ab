#include "os_common/hal/storageApiExternalAttributes.h"

#include <algorithm>
#include <iterator>

namespace hal {

bool isExternalIdentifier(const StorageApiInterface& api, const std::string& identifier)
{
    const std::string* external[] = {
        &api.CtrlAttrImmediate,
        &api.CtrlAttrFlashDirect,
        &api.CtrlAttr4KiBPyrel,
        &api.PhysicalDriveAttrNDU,
        &api.PhysicalDriveAttrFFWDL,
        &api.PhysicalDriveAttrTFWDL,
        &api.PhysicalDriveAttrImmediate,
        &api.PhysicalDriveAttrSPCRev,
        &api.PhysicalDriveAttrActivateUcode,
        &api.PhysicalDriveAttrHRA_SUP,
        &api.PhysicalDriveAttrPOA_SUP,
        &api.PhysicalDriveAttrFastWrBufModes,
        &api.PhysicalDriveAttrDevBufSize,
        &api.PhysicalDriveAttrSuppWrBufModes,
        &api.PhysicalDriveAttrDeferredFirmware,
        &api.PhysicalDriveAttrFirmware,
        &api.PhysicalDriveAttrVendor,
        &api.PhysicalDriveAttrVendorValueXQ,
        &api.PhysicalDriveAttrSuppSMARTLogQWMask00,
        &api.PhysicalDriveAttrSuppSMARTLogQWMask40,
        &api.PhysicalDriveAttrSuppSMARTLogQWMask80,
        &api.PhysicalDriveAttrSuppSMARTLogQWMaskC0,
        &api.PhysicalDriveAttrSuppGPLLogQWMask00,
        &api.PhysicalDriveAttrSuppGPLLogQWMask40,
        &api.PhysicalDriveAttrSuppGPLLogQWMask80,
        &api.PhysicalDriveAttrSuppGPLLogQWMaskC0,
    };
    return std::any_of(std::begin(external), std::end(external),
                       [&](const std::string* text) { return *text == identifier; });
}

} // namespace hal
