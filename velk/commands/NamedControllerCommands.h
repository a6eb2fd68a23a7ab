#pragma once

// Controller commands whose request carries more than their trait says: a
// fixed selector, a sub-address of a physical drive, or a cache LUN.

#include <cstdint>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerCommandTraits.h"

// Power readings; the reply is read as the controller sends it.
class GetPowerMode : public ControllerCommand<GetPowerModeTrait> {
public:
    GetPowerMode() : ControllerCommand<GetPowerModeTrait>(0, 0, 0) {}
    ~GetPowerMode() override = default;
};

class GetTotalBoardPower : public ControllerCommand<GetTotalBoardPowerTrait> {
public:
    GetTotalBoardPower() : ControllerCommand<GetTotalBoardPowerTrait>(0, 0, 0) {}
    ~GetTotalBoardPower() override = default;
};

// The controller's feature pages: records of a page byte, a subpage byte, a
// 16-bit data length and the data. Selector 0xFFFF0000 asks for all pages.
// The reply size is the one the controller uses for the opcode (512 until
// it is known otherwise).
class GetSenseFeaturePages : public ControllerCommand<SenseFeaturePagesTrait> {
public:
    static constexpr uint32_t kAllPages = 0xFFFF0000u;

    GetSenseFeaturePages(uint32_t selector, uint8_t indexHigh, uint32_t lengthOverride)
        : ControllerCommand<SenseFeaturePagesTrait>(selector, indexHigh, lengthOverride)
    {
    }
    ~GetSenseFeaturePages() override = default;
};

// I2C and MCTP information: one opcode, told apart by the selector.
class SenseI2CInfo : public SenseControllerCommand<SenseI2CInfoTrait> {
public:
    ~SenseI2CInfo() override = default;
    bool Execute(BMICDevice& device) override
    {
        SetSelector(0x10000);
        return SenseControllerCommand<SenseI2CInfoTrait>::Execute(device);
    }
};

class SenseMCTPInfo : public SenseControllerCommand<SenseMCTPInfoTrait> {
public:
    ~SenseMCTPInfo() override = default;
    bool Execute(BMICDevice& device) override
    {
        SetSelector(0x20000);
        return SenseControllerCommand<SenseMCTPInfoTrait>::Execute(device);
    }
};

// Management-processor statistics of one physical drive and two further
// address bytes, which go into selector bits 16 to 23 and 8 to 15 beside the
// drive number's low byte.
class SenseMNPStatistics : public SensePhysicalDriveCommand<SenseMNPStatisticsTrait, 0> {
public:
    SenseMNPStatistics(uint16_t driveNumber, uint8_t firstAddress, uint8_t secondAddress)
        : SensePhysicalDriveCommand<SenseMNPStatisticsTrait, 0>(driveNumber), firstAddress(firstAddress),
          secondAddress(secondAddress)
    {
    }
    ~SenseMNPStatistics() override = default;

    bool Execute(BMICDevice& device) override
    {
        SetSelector((GetSelector() & 0xFF000000u) | static_cast<uint32_t>(firstAddress) << 16 |
                    static_cast<uint32_t>(secondAddress) << 8);
        return SensePhysicalDriveCommand<SenseMNPStatisticsTrait, 0>::Execute(device);
    }

private:
    uint8_t firstAddress;
    uint8_t secondAddress;
};

// Cache configuration of one LUN: unit byte 1, the information type in the
// selector's upper half and the LUN number in its lower half.
class SenseControllerCacheConfigStatusBase : public SenseControllerCommand<SenseSSDCacheLUNTrait> {
public:
    SenseControllerCacheConfigStatusBase(uint16_t lun, uint32_t informationType)
        : lun(lun), informationType(informationType)
    {
    }
    ~SenseControllerCacheConfigStatusBase() override = default;

    bool Execute(BMICDevice& device) override
    {
        GetRequest()->bUnit = 1;
        SetSelector(informationType << 16 | lun);
        return SenseControllerCommand<SenseSSDCacheLUNTrait>::Execute(device);
    }

private:
    uint16_t lun;
    uint32_t informationType;
};

class SenseControllerCacheConfigSettings : public SenseControllerCacheConfigStatusBase {
public:
    explicit SenseControllerCacheConfigSettings(uint16_t lun) : SenseControllerCacheConfigStatusBase(lun, 0) {}
};

class SenseControllerCacheConfigStatistics : public SenseControllerCacheConfigStatusBase {
public:
    explicit SenseControllerCacheConfigStatistics(uint16_t lun) : SenseControllerCacheConfigStatusBase(lun, 1) {}
};

class SenseControllerCacheRamInfo : public SenseControllerCacheConfigStatusBase {
public:
    explicit SenseControllerCacheRamInfo(uint16_t lun) : SenseControllerCacheConfigStatusBase(lun, 3) {}
};
