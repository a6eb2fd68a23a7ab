#pragma once

#include "os_common/timing/TimeInterface.h"

// The run-time library's 64-bit calendar time and local-time conversion.
class TimeImpl : public TimeInterface {
public:
    int64_t now() override;
    const std::tm* localTime(int64_t calendarTime) override;
};

// The process-wide time source.
TimeImpl& globalTimeImpl();
