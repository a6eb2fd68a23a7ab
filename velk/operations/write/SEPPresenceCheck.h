#pragma once
// Whether an enclosure processor has come back on its controller after a
// restart. The check records the processor's identity when it is made (one
// identify through the controller) and later looks among the processors the
// controller lists for one with that world-wide id or at that place, where
// it may return under another device number. It works only through an array
// controller; behind a host bus adapter (or with no controller above the
// processor) it sends nothing and never finds the processor.

#include <cstdint>
#include <string>

#include "velk/core/SharedPtr.h"
#include "velk/operations/write/SepIdentifyFields.h"

namespace Core {
class Device;
}

class SEPPresenceCheck {
public:
    explicit SEPPresenceCheck(Common::shared_ptr<Core::Device> sep);
    ~SEPPresenceCheck();

    SEPPresenceCheck(const SEPPresenceCheck&) = delete;
    SEPPresenceCheck& operator=(const SEPPresenceCheck&) = delete;

    // True when a processor with the recorded identity answers now.
    bool Ping();

private:
    Common::shared_ptr<Core::Device> sep_;
    std::string wwid_;
    Operations::SepLocation location_;
    bool enabled_;
    // False when the world-wide id came from a failed or all-zero identify
    // reply: such an id matches nothing.
    bool wwidRecorded_;
};
