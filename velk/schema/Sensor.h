#pragma once
// One temperature sensor of an array controller, known by its position in
// the controller's sensor reply. Its controller commands go up to the
// controller.

#include <cstdint>
#include <string>

#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationRegistry.h"
#include "velk/core/OperationReturn.h"
#include "velk/system/BMICForwardDevice.h"

namespace Schema {

class Sensor : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, Sensor>,
               public BMICForwardDevice,
               public DeviceOperationRegistry<Sensor> {
public:
    // The controller's address is not kept: the sensor sends through its parent.
    Sensor(const std::string& address, uint16_t sensorIndex);
    Sensor(const Sensor& other);
    ~Sensor() override;

    uint16_t GetSensorIndex() const { return sensorIndex_; }

    // Another sensor with the same index. The core asks a newcomer, not yet
    // attached, about the children of one parent, so comparing the ids would
    // never find the twin: the newcomer's id is "xxx".
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // The array controller's id, ",Sensor:" and the index; "xxx" without a
    // parent, and the id it last carried when no array controller is above.
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;

private:
    uint16_t sensorIndex_;
};

}  // namespace Schema
