#include "velk/schema/ArrayController.h"

#include <algorithm>
#include <cstring>

#include "velk/operations/identity/I2CInfoControllers.h"
#include "velk/schema/AcceptOperation.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/Visitors.h"

namespace Schema {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Identify-controller fields read here.
constexpr std::size_t kTripleMirrorByte = 123;     // bit 1
constexpr std::size_t kCapabilityWord = 184;       // bit 0: no parity RAID; bit 20: mode field valid
constexpr std::size_t kIdentifyLengthWord = 240;   // the identify data's valid length
constexpr std::size_t kControllerModeByte = 292;

constexpr uint8_t kRaidFeaturePage = 2;
constexpr uint8_t kRaidFeatureSubpage = 1;
constexpr std::size_t kPageHeaderSize = 4;

// A field outside the buffer reads as zero.
uint8_t ByteAt(const unsigned char* bytes, std::size_t size, std::size_t offset) {
    return offset < size ? bytes[offset] : 0;
}

uint32_t WordAt(const unsigned char* bytes, std::size_t size, std::size_t offset) {
    uint32_t value = 0;
    if (offset + sizeof value <= size) std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

uint16_t ShortAt(const unsigned char* bytes, std::size_t offset) {
    uint16_t value = 0;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

bool IsArray(Core::Device& device) { return device.GetAttributeText(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_ARRAY; }

}  // namespace

ArrayController::ArrayController(const std::string& address, uint16_t maxLogicalDrives, uint16_t maxPhysicalDrives,
                                 const std::string& key)
    : ConcreteBMICDevice(address, maxLogicalDrives, maxPhysicalDrives), ConcreteSCSIDevice(address), key_(key),
      parityRaidAllowed_(true), tripleMirrorSupported_(false), raid5Supported_(false), transformationCacheSize_(0),
      powerlessTransformationSupported_(false), raidFeaturesReported_(true) {
    AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
}

ArrayController::ArrayController(const ArrayController& other) = default;

ArrayController::~ArrayController() = default;

bool ArrayController::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    const ArrayController* controller = dynamic_cast<const ArrayController*>(other.get());
    return controller != nullptr && controller->key_ == key_;
}

void ArrayController::Update(Common::shared_ptr<Core::Device> twin) {
    ClearAttributes();
    const ArrayController* fresh = dynamic_cast<const ArrayController*>(twin.get());
    if (fresh == nullptr) return;
    parityRaidAllowed_ = fresh->parityRaidAllowed_;
    tripleMirrorSupported_ = fresh->tripleMirrorSupported_;
    raid5Supported_ = fresh->raid5Supported_;
    transformationCacheSize_ = fresh->transformationCacheSize_;
    powerlessTransformationSupported_ = fresh->powerlessTransformationSupported_;
    raidFeaturesReported_ = fresh->raidFeaturesReported_;
}

std::string ArrayController::BuildUniqueId() { return "AC:" + key_; }

Core::OperationReturn ArrayController::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorArrayController>(*this, operation);
}

bool ArrayController::AddChild(Common::shared_ptr<Core::Device> child) {
    DeviceComposite::AddChild(child);
    if (IsArray(*child)) return true;
    // The arrays form the tail of the list: walk back over them from the
    // newcomer and move it in front of the first.
    ChildIterator newcomer = EndChildren();
    --newcomer;
    ChildIterator firstArray = newcomer;
    while (firstArray != BeginChildren()) {
        ChildIterator previous = firstArray;
        --previous;
        if (!IsArray(**previous)) break;
        firstArray = previous;
    }
    std::rotate(firstArray, newcomer, EndChildren());
    return true;
}

const unsigned char* ArrayController::FindFeaturePage(const FeaturePagesReply& featurePages, uint8_t page,
                                                      uint8_t subpage) {
    const unsigned char* bytes = featurePages.bytes();
    const std::size_t size = featurePages.byte_size();
    if (bytes == nullptr || size < kPageHeaderSize) return nullptr;
    // The pages end at the reply's total length or the buffer, whichever
    // comes first.
    const std::size_t end = std::min<std::size_t>(ShortAt(bytes, 2), size);
    std::size_t cursor = kPageHeaderSize;
    while (cursor + kPageHeaderSize <= end) {
        if (bytes[cursor] == page && bytes[cursor + 1] == subpage) return bytes + cursor;
        cursor += kPageHeaderSize + ShortAt(bytes, cursor + 2);
    }
    return nullptr;
}

bool ArrayController::HasControllerModeField(IdentifyReply identify) {
    const unsigned char* bytes = identify.bytes();
    const std::size_t size = identify.byte_size();
    if (bytes == nullptr) return false;
    return (WordAt(bytes, size, kCapabilityWord) & (1u << 20)) != 0 &&
           WordAt(bytes, size, kIdentifyLengthWord) > kControllerModeByte;
}

void ArrayController::SetRaidSupportFlags(ArrayController& controller, const IdentifyReply& identify,
                                          const FeaturePagesReply& featurePages, bool featurePagesRequested) {
    const unsigned char* bytes = identify.bytes();
    const std::size_t size = bytes == nullptr ? 0 : identify.byte_size();
    if (featurePagesRequested) {
        const unsigned char* page = FindFeaturePage(featurePages, kRaidFeaturePage, kRaidFeatureSubpage);
        // The page's data bytes 4 and 5 lie inside the reply only when its
        // length covers them; bytes it does not carry read as zero.
        if (page != nullptr) {
            const std::size_t dataStart = static_cast<std::size_t>(page - featurePages.bytes()) + kPageHeaderSize;
            const std::size_t dataEnd = std::min<std::size_t>(dataStart + ShortAt(page, 2), featurePages.byte_size());
            const unsigned char* pages = featurePages.bytes();
            controller.parityRaidAllowed_ = true;
            controller.tripleMirrorSupported_ = (ByteAt(pages, dataEnd, dataStart + 5) & 0x04) != 0;
            controller.raid5Supported_ = (ByteAt(pages, dataEnd, dataStart + 4) & 0x08) != 0;
        }
    } else {
        const bool noParity = (ByteAt(bytes, size, kCapabilityWord) & 0x01) != 0;
        controller.parityRaidAllowed_ = !noParity;
        controller.raid5Supported_ = !noParity;
        controller.tripleMirrorSupported_ = (ByteAt(bytes, size, kTripleMirrorByte) & 0x02) != 0;
    }
    controller.raidFeaturesReported_ = true;
    if (HasControllerModeField(identify) && (ByteAt(bytes, size, kControllerModeByte) & 0xFD) != 0) {
        controller.raidFeaturesReported_ = false;
    }
}

void ArrayController::SetControllerStateNotOk(const std::string& state) {
    AddAttribute(Attribute(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_OK));
    AddAttribute(Attribute(ATTR_NAME_CONTROLLER_STATE, state));
}

std::string ArrayController::ExpandPriorityText(const uint16_t* logicalDriveCount, const uint8_t* priority) {
    if (*logicalDriveCount == 0) return ATTR_VALUE_EXPAND_PRIORITY_MEDIUM;
    if (*priority == 0) return ATTR_VALUE_EXPAND_PRIORITY_LOW;
    if (*priority <= 117) return ATTR_VALUE_EXPAND_PRIORITY_MEDIUM;
    return ATTR_VALUE_EXPAND_PRIORITY_HIGH;
}

std::string ArrayController::RebuildPriorityText(bool rapidRebuild, const uint16_t* logicalDriveCount,
                                                 const uint8_t* priority) {
    if (!rapidRebuild) {
        if (*logicalDriveCount == 0) return ATTR_VALUE_REBUILD_PRIORITY_MEDIUM;
        if (*priority == 0) return ATTR_VALUE_REBUILD_PRIORITY_LOW;
        if (*priority <= 117) return ATTR_VALUE_REBUILD_PRIORITY_MEDIUM;
        return ATTR_VALUE_REBUILD_PRIORITY_HIGH;
    }
    if (*logicalDriveCount == 0) return ATTR_VALUE_REBUILD_PRIORITY_RAPID_HIGH;
    if (*priority <= 64) return ATTR_VALUE_REBUILD_PRIORITY_RAPID_LOW;
    if (*priority == 68 || *priority == 72) return ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM;
    if (*priority == 76) return ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM_HIGH;
    return ATTR_VALUE_REBUILD_PRIORITY_RAPID_HIGH;
}

bool ArrayController::IsI2CInfoModel(Common::shared_ptr<Core::Device> controller) {
    if (!controller) return false;
    const std::string name = controller->GetAttributeText(ATTR_NAME_CONTROLLER_NAME);
    if (name.find(Operations::I2CInfoControllerFamily) != std::string::npos) return true;
    for (const char* model : Operations::I2CInfoControllerNames) {
        if (name == model) return true;
    }
    return false;
}

}  // namespace Schema
