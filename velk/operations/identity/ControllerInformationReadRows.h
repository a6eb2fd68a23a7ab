#pragma once
// Name codes the controller information read keys on: the host-bus-adapter
// models of two families, the models whose firmware 2.04 must be upgraded,
// and the one model whose identify data tells whether encryption may be
// configured.

#include <array>

namespace Operations {

extern const std::array<const char*, 20> ToskaryHostBusAdapterModels;
extern const std::array<const char*, 13> SulvaneHostBusAdapterModels;
extern const std::array<const char*, 3> Firmware204UpgradeModels;
extern const char* const EncryptionConfigLockoutModel;

}  // namespace Operations
