#pragma once
// Simulated controllers of each firmware family for the controller read's
// tests: the PCI identifiers and name code of a family's product row, a
// machine with one controller of chosen settings at those identifiers, and
// the array controller under a root as controller discovery leaves it (name
// code, firmware version, drive limits and RAID capabilities). The two
// personalities are those of identify_controller.h.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "identify_controller.h"
#include "platform/testing.h"
#include "sim/adapter_drivers.h"
#include "sim/ciss_controller.h"
#include "sim/request_log.h"
#include "sim/topology.h"
#include "system/cached_controller.h"
#include "velk/core/Device.h"
#include "velk/operations/identity/ControllerFirmwareFamily.h"
#include "velk/operations/identity/ControllerIdentityTable.h"
#include "velk/operations/identity/ControllerNameRows.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/schema/ModRoot.h"

namespace controllertest {

using DevicePtr = Common::shared_ptr<Core::Device>;
using identifytest::Personality;

// A product of a family: what its adapter reports and what discovery names it.
struct Product {
    sim::PciIdentity pci;
    std::string nameCode;
};

// The identifiers of a chip no identity row knows, with a subsystem pair.
inline sim::PciIdentity UnknownChip(uint16_t subsystemVendor, uint16_t subsystem)
{
    return {0xE0FE, 0x0F01, subsystemVendor, subsystem};
}

// The first identity row that compares the subsystem device and names a
// controller of the family, else
// its first subsystem-id row on an unknown chip; for the unknown family a
// chip nothing names, taken as ATTR_VALUE_CONTROLLER_NAME_GENERIC.
inline Product FamilyProduct(const std::string& family)
{
    if (family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN) {
        return {UnknownChip(0xE0FE, 0x0F03), ATTR_VALUE_CONTROLLER_NAME_GENERIC};
    }
    for (const Operations::ControllerIdentityRecord* r = Operations::ControllerIdentityTable; r->vendorId != 0; ++r) {
        if (r->anySubsystemDevice == 0 && Operations::GetControllerFirmwareFamily(r->nameCode) == family) {
            return {{r->vendorId, r->deviceId, r->subsystemVendorId, r->subsystemDeviceId}, r->nameCode};
        }
    }
    for (const Operations::ControllerNameRow& r : Operations::ControllerNameRows) {
        if (family == r.firmwareFamily) {
            return {UnknownChip(static_cast<uint16_t>(r.subsystemId >> 16), static_cast<uint16_t>(r.subsystemId)),
                    r.nameCode};
        }
    }
    ADD_FAILURE() << "no product row of " << family;
    return {};
}

// A product of the name code, on an unknown chip when no identity row has it.
inline Product NamedProduct(const std::string& nameCode)
{
    for (const Operations::ControllerIdentityRecord* r = Operations::ControllerIdentityTable; r->vendorId != 0; ++r) {
        if (r->nameCode == nameCode && r->anySubsystemDevice == 0) {
            return {{r->vendorId, r->deviceId, r->subsystemVendorId, r->subsystemDeviceId}, r->nameCode};
        }
    }
    for (const Operations::ControllerNameRow& r : Operations::ControllerNameRows) {
        if (nameCode == r.nameCode) {
            return {UnknownChip(static_cast<uint16_t>(r.subsystemId >> 16), static_cast<uint16_t>(r.subsystemId)),
                    r.nameCode};
        }
    }
    ADD_FAILURE() << "no product row names " << nameCode;
    return {};
}

// Controller modes of identify byte 292.
inline constexpr uint8_t kRaidMode = 0;
inline constexpr uint8_t kHbaMode = 1;

// The BMIC commands the controller received since the log was cleared, as
// the request log names them ("BMIC READ 0x11").
inline std::vector<std::string> SentCommands()
{
    std::vector<std::string> sent;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.command.rfind("BMIC ", 0) == 0) {
            sent.push_back(record.command);
        }
    }
    return sent;
}

class ControllerMachine : public identifytest::IdentifiedController {
protected:
    // Replaces the machine by one with a controller of the settings at the
    // product's identifiers; the library's devices stay.
    void Machine(const Product& product, const sim::CissControllerSettings& settings)
    {
        plat::test::resetMachine();
        Core::SysMod::SetCommandCacheEnabled(false);
        auto storage = sim::storage();
        auto adapter = storage->addAdapter("ctrl0", product.pci, "xqcisss3");
        simulated_ = std::make_shared<sim::CissController>("ctrl0", settings);
        sim::attachDriver(adapter, simulated_);
        storage->addObject("\\\\.\\Scsi1:", adapter);
    }

    // The machine, and the array controller on it, the only child of a
    // fresh root, identified as controller discovery identifies it.
    Schema::ArrayController& Build(const Product& product, const sim::CissControllerSettings& settings)
    {
        Machine(product, settings);
        root_ = (new Schema::ModRoot())->GetSharedThis();
        auto* controller = new Schema::ArrayController(systemtest::cached::device(systemtest::cached::kController),
                                                       settings.maxLogicalDrives, settings.maxPhysicalDrives, "KEY");
        controller_ = DevicePtr(controller);
        EXPECT_TRUE(root_->AddDevice(controller_));
        using Attribute = Common::pair<std::string, Core::AttributeValue>;
        controller->AddAttribute(Attribute(ATTR_NAME_CONTROLLER_NAME, product.nameCode));
        controller->AddAttribute(Attribute(ATTR_NAME_FIRMWARE_VERSION, settings.firmware));

        SenseControllerCommand<IdentifyControllerTrait> identify;
        EXPECT_TRUE(identify.Send(*controller));
        const bool offered = Operations::AreFeaturePagesSupported(identify.GetBuffer());
        GetSenseFeaturePages pages(GetSenseFeaturePages::kAllPages, 0, 0);
        if (offered) {
            EXPECT_TRUE(pages.Send(*controller));
        }
        Schema::ArrayController::SetRaidSupportFlags(*controller, identify.GetBuffer(), pages.GetBuffer(), offered);
        plat::test::requestLog().clear();
        return *controller;
    }

    Schema::ArrayController& Build(const std::string& family, Personality personality,
                                   sim::CissControllerSettings settings = {})
    {
        return Build(FamilyProduct(family), WithPersonality(std::move(settings), personality));
    }

    DevicePtr root_;
    DevicePtr controller_;
    std::shared_ptr<sim::CissController> simulated_;
};

}  // namespace controllertest
