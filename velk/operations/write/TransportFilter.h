#pragma once
// The filter of the pass-through operations: a device is offered the
// operation when it has the transport the operation sends through.

#include "velk/core/Device.h"
#include "velk/core/Filter.h"
#include "velk/core/FilterReturn.h"
#include "velk/core/SharedPtr.h"

namespace Operations {

// Allowed when the device is a Transport; otherwise refused with reason.
template <class Transport>
class TransportFilter : public Core::Filter {
public:
    explicit TransportFilter(const char* reason) : reason_(reason) {}

    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        Core::FilterReturn result;
        if (dynamic_cast<Transport*>(device.get()) == nullptr) {
            result.SetUnavailableReason(reason_);
        }
        return result;
    }

private:
    const char* reason_;
};

}  // namespace Operations
