#pragma once
// A moment in seconds and its local broken-down time, written as
// "YYYY:MM:DD:hh:mm:ss" (the time stamp of device-tree change events).

#include <cstdint>
#include <ctime>
#include <string>

#include "velk/core/Convertible.h"

namespace Common {

class time : public Convertible {
public:
    // The current time of the machine's clock.
    time();
    explicit time(std::int64_t seconds);

    std::string ToString() override;

private:
    std::int64_t seconds_;
    std::tm local_;
};

}  // namespace Common
