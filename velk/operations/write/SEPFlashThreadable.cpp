#include "velk/operations/write/SEPFlashThreadable.h"

#include "velk/commands/CSMICommand.h"
#include "velk/commands/FlashSESFirmware.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/DebugLog.h"
#include "velk/schema/SEP.h"
#include "velk/schema/SchemaAttributes.h"

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

constexpr int kFlashLog = 2;
constexpr uint32_t kMode7 = 7;
constexpr uint32_t kMode14 = 14;
constexpr uint32_t kMode7PieceSize = 4096;

}  // namespace

SEPFlashThreadable::SEPFlashThreadable(Common::shared_ptr<Core::Device> sep, const std::string& productId,
                                       const unsigned char* image, uint32_t imageLength, bool behindArrayController)
    : result_(ATTR_VALUE_STATUS_SUCCESS), sep_(sep), productId_(productId), image_(image), imageLength_(imageLength),
      behindArrayController_(behindArrayController),
      uniqueId_(sep ? sep->GetAttributeText(ATTR_NAME_UNIQUE_ID) : std::string())
{
}

SEPFlashThreadable::~SEPFlashThreadable() = default;

void SEPFlashThreadable::Run() { Flash(); }

void SEPFlashThreadable::PauseActivity()
{
    if (behindArrayController_) return;
    if (auto* sep = dynamic_cast<Schema::SEP*>(sep_.get())) {
        CSMIPauseResumeActivity(1).Send(*sep);
    }
}

void SEPFlashThreadable::Reset() {}

bool SEPFlashThreadable::Rediscover() { return true; }

void SEPFlashThreadable::ResumeActivity()
{
    if (behindArrayController_) return;
    if (auto* sep = dynamic_cast<Schema::SEP*>(sep_.get())) {
        CSMIPauseResumeActivity(0).Send(*sep);
    }
}

Core::OperationReturn SEPFlashThreadable::GetResult() const { return result_; }

void SEPFlashThreadable::DownloadInPieces(uint32_t mode, uint32_t pieceSize)
{
    FlashSESFirmware command(mode, image_, imageLength_, pieceSize, 0);
    PauseActivity();
    Common::DebugLogMasked(kFlashLog, "Flash started");
    if (auto* sep = dynamic_cast<Schema::SEP*>(sep_.get())) {
        SendCommandAndPublishStatus(command, *sep, result_);
    } else if (result_.IsSuccess()) {
        // Not an enclosure processor: nothing can carry the image.
        result_ = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    }
    ResumeActivity();
    Common::DebugLogMasked(kFlashLog, result_.IsSuccess() ? "Flash succeeded" : "Flash failed");
    PublishUniqueId();
}

void SEPFlashThreadable::PublishUniqueId() { Publish(result_, Attribute(ATTR_NAME_UNIQUE_ID, uniqueId_), false); }

Mode7SEPFlashThreadable::Mode7SEPFlashThreadable(Common::shared_ptr<Core::Device> sep, const std::string& productId,
                                                 const unsigned char* image, uint32_t imageLength,
                                                 bool behindArrayController)
    : SEPFlashThreadable(sep, productId, image, imageLength, behindArrayController)
{
}

void Mode7SEPFlashThreadable::Flash() { DownloadInPieces(kMode7, kMode7PieceSize); }

ModeESEPFlashThreadable::ModeESEPFlashThreadable(Common::shared_ptr<Core::Device> sep, const std::string& productId,
                                                 const unsigned char* image, uint32_t imageLength,
                                                 uint32_t transferSize, bool behindArrayController)
    : SEPFlashThreadable(sep, productId, image, imageLength, behindArrayController), transferSize_(transferSize)
{
}

void ModeESEPFlashThreadable::Flash() { DownloadInPieces(kMode14, transferSize_); }
