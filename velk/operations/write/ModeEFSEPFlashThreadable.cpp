#include <cstdio>

#include "velk/commands/FlashSESFirmware.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/Conversions.h"
#include "velk/core/CopyPtr.h"
#include "velk/core/DebugLog.h"
#include "velk/operations/FindParentController.h"
#include "velk/operations/controller/ReplyFields.h"
#include "velk/operations/discover/IdentifyPhysicalDriveFields.h"
#include "velk/operations/identity/CacheProductData.h"
#include "velk/operations/identity/SepFlashProducts.h"
#include "velk/operations/write/SEPFlashThreadable.h"
#include "velk/operations/write/SepIdentifyFields.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SEP.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/BMICDevice.h"

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

constexpr int kFlashLog = 2;
constexpr uint32_t kBinaryMode = 14;
constexpr uint32_t kSRecordMode = 0x10E;
constexpr uint32_t kActivateMode = 15;
constexpr uint32_t kPieceSize = 4096;

// The products whose image is binary; every other one takes S-records.
bool TakesBinaryImage(const std::string& productId)
{
    using namespace Operations;
    const char* const binary[] = {SepProduct05, SepProduct06, SepProduct14, SepProduct15, SepProduct16, SepProduct17,
                                  SepProduct18, SepProduct19, SepProduct20, SepProduct21, SepProduct22, SepProduct23,
                                  SepProduct24, SepProduct25, SepProduct26, SepProduct27, SepProduct28, SepProduct29,
                                  SepProduct30, SepProduct31, SepProduct32, SepProduct33, SepProduct34,
                                  GenericSepProductId};
    for (const char* product : binary) {
        if (productId == product) return true;
    }
    return false;
}

void LogAt(const char* text, const std::string& location)
{
    Common::DebugLogWrite(kFlashLog, (text + location).c_str(), true, true);
}

}  // namespace

ModeEFSEPFlashThreadable::ModeEFSEPFlashThreadable(Common::shared_ptr<Core::Device> sep, const std::string& productId,
                                                   const unsigned char* image, uint32_t imageLength,
                                                   bool behindArrayController)
    : SEPFlashThreadable(sep, productId, image, imageLength, behindArrayController),
      sepObject_(dynamic_cast<Schema::SEP*>(sep.get())), firmwareRevision_(0), box_(0), alternateBox_(0),
      wwidRecorded_(false)
{
    if (sepObject_ == nullptr) return;
    if (!behindArrayController_) {
        wwid_ = sep->GetAttributeText(ATTR_NAME_WWID);
        wwidRecorded_ = !wwid_.empty();
        connector_ = sep->GetAttributeText(ATTR_NAME_PORT);
        box_ = Common::StringToUInt8(sep->GetAttributeText(ATTR_NAME_BOX));
        alternateConnector_ = connector_;
        alternateBox_ = box_;
        firmwareRevision_ = Operations::FirmwareVersionNumber(sep->GetAttributeText(ATTR_NAME_FIRMWARE_REVISION));
        return;
    }
    const Common::shared_ptr<Core::Device> controller = Operations::FindParentController(sep->GetParent());
    auto* bmic = dynamic_cast<BMICDevice*>(controller.get());
    Common::copy_ptr<unsigned char> reply;
    const bool identified =
        bmic != nullptr &&
        Schema::PhysicalDrive::ReadIdentifyPhysicalDrive(controller, *bmic, sepObject_->GetDeviceNumber(), reply)
            .IsSuccess();
    const Operations::SepIdentifyFields fields = Operations::ReadSepIdentifyFields(reply);
    wwid_ = fields.wwid;
    wwidRecorded_ = identified && fields.wwidSet;
    const Operations::SepLocation location = Operations::RecordSepLocation(fields, controller);
    connector_ = location.connector;
    box_ = location.box;
    alternateConnector_ = location.alternateConnector;
    alternateBox_ = location.alternateBox;
    if (productId_ == Operations::SepProduct11) {
        firmwareRevision_ = Operations::FirmwareVersionNumber(Operations::ReplyText(
            reply, Operations::IdentifyPhysicalDriveFields::kFirmwareRevision,
            Operations::IdentifyPhysicalDriveFields::kFirmwareRevisionWidth));
    }
}

ModeEFSEPFlashThreadable::~ModeEFSEPFlashThreadable() = default;

void ModeEFSEPFlashThreadable::Run()
{
    PauseActivity();
    Flash();
}

void ModeEFSEPFlashThreadable::Flash()
{
    FlashSESFirmware command(TakesBinaryImage(productId_) ? kBinaryMode : kSRecordMode, image_, imageLength_,
                             kPieceSize, 0);
    const std::string location = LocationText();
    LogAt("Flash started (Mode E) : SEP at ", location);
    if (sepObject_ != nullptr) {
        SendCommandAndPublishStatus(command, *sepObject_, result_);
    } else if (result_.IsSuccess()) {
        result_ = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    }
    LogAt("Flash finished (Mode E) : SEP at ", location);
    if (result_.GetAttributeText(ATTR_NAME_STATUS) == ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR) {
        Publish(result_,
                Attribute(ATTR_NAME_ADDITIONAL_STATUS, Common::NumberToString<unsigned int>(command.GetSenseInformation())),
                false);
        Common::DebugLogMasked(kFlashLog, "ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR");
    }
    if (result_.IsSuccess()) {
        LogAt("Flash succeeded (Mode E) : SEP at ", location);
    } else {
        PublishUniqueId();
        LogAt("Flash failed (Mode E) : SEP at ", location);
    }
}

void ModeEFSEPFlashThreadable::Reset()
{
    if (!result_.IsSuccess() &&
        result_.GetAttributeText(ATTR_NAME_STATUS) != ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR) {
        return;
    }
    Core::OperationReturn reset(ATTR_VALUE_STATUS_SUCCESS);
    FlashSESFirmware command(kActivateMode, nullptr, 0, kPieceSize, 0);
    const std::string location = LocationText();
    LogAt("Resetting SEP (Mode F) : SEP at ", location);
    if (sepObject_ != nullptr) {
        SendCommandAndPublishStatus(command, *sepObject_, reset);
    } else {
        reset = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    }
    if (result_.IsSuccess()) {
        result_ = reset;
        PublishUniqueId();
    }
    LogAt(reset.IsSuccess() ? "Reset succeeded (Mode F) : SEP at " : "Reset failed (Mode F) : SEP at ", location);
}

std::string ModeEFSEPFlashThreadable::LocationText() const
{
    char box[4];
    std::snprintf(box, sizeof box, "%u", static_cast<unsigned>(box_ != 0 ? box_ : alternateBox_));
    return (connector_.empty() ? alternateConnector_ : connector_) + ":" + box;
}
