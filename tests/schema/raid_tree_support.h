#pragma once
// Trees of RAID-side schema devices for the schema tests: stand-in
// controllers that hold themselves like the library's root, drive maps of a
// controller's size with chosen bits, and the operations that probe how a
// device answers.

#include <cstdint>
#include <string>
#include <vector>

#include "velk/commands/DriveMap.h"
#include "velk/device_test_support.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/system/BMICDevice.h"

namespace schematest {

using velktest::Attribute;
using velktest::DevicePtr;

struct ControllerTag {
    static constexpr const char* kType = ATTR_VALUE_TYPE_ARRAY_CONTROLLER;
    static constexpr const char* kPrefix = "AC";
};
struct AdapterTag {
    static constexpr const char* kType = ATTR_VALUE_TYPE_HBA;
    static constexpr const char* kPrefix = "HBA";
};
struct OtherTag {
    static constexpr const char* kType = "TEST_SCHEMA_OTHER";
    static constexpr const char* kPrefix = "O";
};

// A top-level array controller with the id "AC:<key>".
using Controller = velktest::TestRoot<ControllerTag>;
// A top-level host bus adapter with the id "HBA:<key>".
using Adapter = velktest::TestRoot<AdapterTag>;
// A device of no schema class, to hang between others.
using Other = velktest::TestDevice<OtherTag>;

// Only the limits that size drive maps.
class Limits : public BMICDevice {
public:
    Limits(uint16_t logical, uint16_t physical) : logical_(logical), physical_(physical) {}
    uint16_t GetMaxLogicalDrives() override { return logical_; }
    uint16_t GetMaxPhysicalDrives() override { return physical_; }
    bool Execute(BmicCommand&) override { return false; }
    uint32_t GetTransferSize(uint8_t) override { return 0; }
    void SetTransferSize(uint8_t, uint32_t) override {}

private:
    uint16_t logical_;
    uint16_t physical_;
};

template <class Map>
Map MapOf(const std::vector<size_t>& bits, uint16_t logical = 32, uint16_t physical = 128) {
    Limits limits(logical, physical);
    Map map(limits);
    for (size_t bit : bits) map.SetBit(bit);
    return map;
}

// Publishes the device to the parent, which attaches it as a new child.
inline DevicePtr Attach(const DevicePtr& parent, DevicePtr device) {
    EXPECT_TRUE(parent->AddDevice(device));
    return device;
}

inline DevicePtr Attach(const DevicePtr& parent, Core::Device* device) { return Attach(parent, DevicePtr(device)); }

// An operation of no device class: every schema device answers it "not reachable".
inline Common::shared_ptr<velktest::TestOperation> Probe() {
    return velktest::MakeOperation("OPERATION_TEST_PROBE", Core::DeviceOperation::KIND_READ, 7);
}

}  // namespace schematest
