/*
 * Reads one array controller's sensor table in the constructor by sending the sense-sensor-info
 * command. It then copies each 47-byte record out of the reply into a heap-allocated SensorInfo,
 * which the reader owns and frees. The accessors decode fields from the record bytes at fixed
 * offsets. The count and records never change after construction.
 */
#include "velk/schema/SensorData.h"

#include <cstring>

#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/AttributeConstants.h"
#include "velk/schema/ArrayController.h"

namespace {

// A 12-byte header comes first, and its first four bytes hold the count. Record i starts at 12 +
// 47 * i, so the third record (i = 2) starts at 106.
constexpr std::size_t kRecordsOffset = 12;

// memcpy reads a field at any offset without alignment demands; fields such as the one at offset
// 13 are unaligned. The value is taken in the host's byte order.
template <class T>
T FieldAt(const unsigned char* bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

}  // namespace

uint32_t SensorData::SensorInfo::CurrentReading() const { return FieldAt<uint32_t>(bytes, 4); }

uint8_t SensorData::SensorInfo::LocationCode() const { return bytes[10]; }

uint16_t SensorData::SensorInfo::ReadingValid() const { return FieldAt<uint16_t>(bytes, 13); }

uint32_t SensorData::SensorInfo::MaximumSincePowerOn() const { return FieldAt<uint32_t>(bytes, 15); }

SensorData::SenseSensorInfoTemps::SenseSensorInfoTemps() : indexHigh_(1) {}

SensorData::SenseSensorInfoTemps::~SenseSensorInfoTemps() = default;

bool SensorData::SenseSensorInfoTemps::Execute(BMICDevice& device) {
    // The stored index high, which the constructor sets to 1, is put on the command just before
    // the base sends it.
    SetIndexHigh(indexHigh_);
    return SenseControllerCommand<SenseSensorInfoTrait>::Execute(device);
}

SensorData::SensorData(Common::shared_ptr<Core::Device> device)
    : controller_(dynamic_cast<Schema::ArrayController*>(device.get())), count_(0) {
    if (controller_ == nullptr) return;
    SenseSensorInfoTemps command;
    // The status published by the send goes into this local return and is then discarded.
    Core::OperationReturn scratch(ATTR_VALUE_STATUS_SUCCESS);
    BMICDevice& bmic = *controller_;
    SendCommandAndPublishStatus(command, bmic, scratch);

    const Common::copy_ptr<SenseSensorInfoTrait::Record>& reply = command.GetBuffer();
    const uint32_t announced = FieldAt<uint32_t>(reply.bytes(), 0);
    // Checked before any copy. The largest accepted count, 32, ends its last record at 12 + 47 *
    // 32 = 1516 bytes.
    if (announced > kMaxSensors) return;
    count_ = announced;
    for (uint32_t i = 0; i < count_; ++i) {
        SensorInfo* record = new SensorInfo;
        std::memcpy(record->bytes, reply.bytes() + kRecordsOffset + sizeof(SensorInfo) * i, sizeof(SensorInfo));
        records_.push_back(record);
    }
}

SensorData::~SensorData() {
    // Each record came from new in the constructor. Copying is deleted, so no other reader holds
    // these pointers.
    for (unsigned long long i = 0; i < records_.size(); ++i) delete records_[i];
}

const SensorData::SensorInfo* SensorData::GetSensorInfo(uint32_t index) {
    if (index >= records_.size()) return nullptr;
    return records_[index];
}
