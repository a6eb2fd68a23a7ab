#pragma once

#include <string>

#include "os_common/exception_handling/PrintableInterface.h"
#include "os_common/hal/deviceBase.h"

// A device filter: test answers true to refuse a device. The finder records
// in the filter every device it passed or refused with it, so that the
// installer can report per filter which devices it refused and why (the
// requirement text of toString).
class FilterInterface : public PrintableInterface {
public:
    ~FilterInterface() override = default;

    // The requirement a refused device did not meet.
    std::string toString() const override = 0;

    // Runs the two-argument test with a scratch flag.
    virtual bool test(hal::DeviceBase* device);
    // True refuses the device; setting cutSubtree asks the finder to refuse
    // every device below it as well. A filter that never sets the flag leaves
    // the caller's value.
    virtual bool test(hal::DeviceBase* device, bool& cutSubtree) = 0;

    hal::DeviceSet getRejected() const { return rejectedDevices; }
    hal::DeviceSet getPassed() const { return passedDevices; }

protected:
    friend class FlashableFinder;

    hal::DeviceSet rejectedDevices;
    hal::DeviceSet passedDevices;
};
