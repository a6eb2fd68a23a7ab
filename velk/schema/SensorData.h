#pragma once
// The temperature sensors of one array controller, read once when the reader
// is built: one 47-byte record per sensor, kept in the order of the reply.

#include <cstdint>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"
#include "velk/core/AttributePublisher.h"
#include "velk/core/SharedPtr.h"
#include "velk/core/Vector.h"

namespace Core {
class Device;
}

namespace Schema {
class ArrayController;
}

class SensorData : public Core::AttributePublisher {
public:
    // One sensor record as the controller sends it, little-endian and packed.
    struct SensorInfo {
        unsigned char bytes[47];

        uint32_t CurrentReading() const;
        uint8_t LocationCode() const;          // 0 inlet ambient ... 7 capacitor
        uint16_t ReadingValid() const;         // non-zero: the reading is the controller's temperature
        uint32_t MaximumSincePowerOn() const;
    };

    // The sensor-information read: opcode 0x78 with index high 1, its reply
    // a record count and up to 32 records.
    class SenseSensorInfoTemps : public SenseControllerCommand<SenseSensorInfoTrait> {
    public:
        SenseSensorInfoTemps();
        ~SenseSensorInfoTemps() override;
        bool Execute(BMICDevice& device) override;

    private:
        uint8_t indexHigh_;
    };

    static constexpr uint32_t kMaxSensors = 32;

    // Sends the read to the controller at once. Whether it failed is not
    // looked at: a reply that was not transferred holds no sensor. A device
    // that is not an array controller is sent nothing and has no sensor. The
    // caller keeps the device alive for the reader's life.
    explicit SensorData(Common::shared_ptr<Core::Device> device);
    SensorData(const SensorData&) = delete;
    SensorData& operator=(const SensorData&) = delete;
    ~SensorData() override;

    // The number of records; a reply announcing more than 32 gives none.
    uint32_t GetCount() const { return count_; }
    // The record at that position, owned by the reader; null past the last.
    const SensorInfo* GetSensorInfo(uint32_t index);

private:
    Schema::ArrayController* controller_;
    uint32_t count_;
    Common::vector<SensorInfo*> records_;
};

static_assert(sizeof(SensorData::SensorInfo) == 47, "a sensor record is 47 bytes");
