#pragma once
// One phy of a SAS device (expander, physical drive, enclosure processor or
// tape drive), known by its number.

#include <cstdint>
#include <string>

#include "velk/core/CloneableInherit.h"
#include "velk/core/DeviceComposite.h"
#include "velk/core/OperationRegistry.h"
#include "velk/system/BMICForwardDevice.h"

namespace Schema {

class Phy : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>, Phy>,
            public BMICForwardDevice,
            public DeviceOperationRegistry<Phy> {
public:
    // Publishes the number as a 16-bit value, not as text.
    explicit Phy(const uint16_t& phyNumber);
    Phy(const Phy& other);
    ~Phy() override;

    // The same phy number.
    bool IsSameDevice(Common::shared_ptr<Core::Device> other) override;
    // The parent's id, ",PY:" and the number.
    std::string BuildUniqueId() override;
    Core::OperationReturn AcceptOperation(Core::VisitorDevice& operation) override;

private:
    uint16_t phyNumber_;
};

}  // namespace Schema
