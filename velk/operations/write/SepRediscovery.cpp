// The mode-0xEF object's search for its processor after the activation: the
// processor may come back under another device number, and a PID-11
// processor under another SAS address.

#include <string>

#include "velk/core/DebugLog.h"
#include "velk/core/Device.h"
#include "velk/core/HexText.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/identity/SepFlashProducts.h"
#include "velk/operations/write/SEPFlashThreadable.h"
#include "velk/operations/write/SepIdentifyScan.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

// The revision across which a PID-11 processor's SAS address moves by 8 in
// its last byte.
constexpr float kAddressMoveRevision = 1.42f;
constexpr uint8_t kAddressMove = 8;

// The first 8 bytes of a WWID text (missing bytes 0) with the last one moved
// up by 8, modulo 256 and without carry, as hex text.
std::string MovedWwid(const std::string& wwid)
{
    const std::string binary = Common::HexStringToBinary(wwid);
    uint8_t bytes[8] = {};
    for (std::size_t i = 0; i < sizeof bytes && i < binary.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(binary[i]);
    }
    bytes[7] = static_cast<uint8_t>(bytes[7] + kAddressMove);
    return Common::BytesToHexString(bytes, sizeof bytes, "");
}

}  // namespace

bool ModeEFSEPFlashThreadable::Rediscover()
{
    if (!result_.IsSuccess() && result_.GetAttributeText(ATTR_NAME_STATUS) != ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR) {
        return false;
    }
    // Behind a host bus adapter no controller identifies the processor.
    if (!behindArrayController_ || !sep_) return false;
    const Common::shared_ptr<Core::Device> controller = Operations::FindParentController(sep_->GetParent());
    Common::DebugLogMasked(2, "Discovering SEP after reset");

    Operations::SepLocation recorded;
    recorded.connector = connector_;
    recorded.box = box_;
    recorded.alternateConnector = alternateConnector_;
    recorded.alternateBox = alternateBox_;
    return Operations::FindSepAfresh(controller, [&](const Operations::SepIdentifyFields& reply) {
        if (productId_ == reply.product && Operations::IsAtSepLocation(recorded, reply)) return true;
        if (productId_ == Operations::SepProduct05 || productId_ == Operations::SepProduct06) {
            if (reply.product == productId_) return true;
        }
        // A WWID from a failed or zeroed identify names no processor.
        if (!wwidRecorded_) return false;
        if (reply.wwid == wwid_) return true;
        if (productId_ == Operations::SepProduct11) {
            if (firmwareRevision_ > 0 && firmwareRevision_ <= kAddressMoveRevision) {
                return MovedWwid(wwid_) == reply.wwid;
            }
            if (static_cast<double>(firmwareRevision_) > 1.42) return MovedWwid(reply.wwid) == wwid_;
        }
        return false;
    });
}
