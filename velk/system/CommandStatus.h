#pragma once
// The controller's command statuses that speak of the data a request moved.

#include <cstdint>

namespace Core::SysMod {

constexpr uint16_t CommandStatusSuccess = 0;
// The device ended the command with a status of its own; the controller
// counts none of the data.
constexpr uint16_t CommandStatusTargetStatus = 1;
// The device moved fewer bytes than the transfer length.
constexpr uint16_t CommandStatusDataUnderrun = 2;
// The device had more than fit the data area, which it filled.
constexpr uint16_t CommandStatusDataOverrun = 3;

}  // namespace Core::SysMod
