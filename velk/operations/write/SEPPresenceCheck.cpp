#include "velk/operations/write/SEPPresenceCheck.h"

#include "velk/core/Device.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/write/SepIdentifyScan.h"
#include "velk/schema/SEP.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

// The processor's controller, when it is one that takes BMIC commands (not
// a host bus adapter).
Common::shared_ptr<Core::Device> BmicController(const Common::shared_ptr<Core::Device>& sep)
{
    if (!sep || !sep->HasParent()) {
        return Common::shared_ptr<Core::Device>();
    }
    Common::shared_ptr<Core::Device> controller = Operations::FindParentController(sep->GetParent());
    if (controller && controller->HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA)) {
        return Common::shared_ptr<Core::Device>();
    }
    return controller;
}

}  // namespace

SEPPresenceCheck::SEPPresenceCheck(Common::shared_ptr<Core::Device> sep)
    : sep_(sep), enabled_(false), wwidRecorded_(false)
{
    const Common::shared_ptr<Core::Device> controller = BmicController(sep_);
    auto* processor = dynamic_cast<Schema::SEP*>(sep_.get());
    if (!controller || processor == nullptr) {
        return;
    }
    enabled_ = true;
    Operations::SepIdentifyFields reply;
    const bool identified = Operations::IdentifySep(controller, processor->GetDeviceNumber(), reply);
    wwid_ = reply.wwid;
    wwidRecorded_ = identified && reply.wwidSet;
    location_ = Operations::RecordSepLocation(reply, controller);
}

SEPPresenceCheck::~SEPPresenceCheck() = default;

bool SEPPresenceCheck::Ping()
{
    if (!enabled_) {
        return false;
    }
    return Operations::FindSepAfresh(BmicController(sep_), [this](const Operations::SepIdentifyFields& reply) {
        return (wwidRecorded_ && reply.wwid == wwid_) || Operations::IsAtSepLocation(location_, reply);
    });
}
