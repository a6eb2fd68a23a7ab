#pragma once
// Tables of identity cases for the schema tests: pairs of devices that are or
// are not the same device, devices attached below a parent with the unique id
// they must get, and the small builders those tables use.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "velk/core/AttributeConstants.h"
#include "velk/core/Device.h"
#include "velk/core/List.h"
#include "velk/system/DeviceAddress.h"

namespace schematest {

struct SameDeviceCase {
    const char* what;
    Common::shared_ptr<Core::Device> first;
    Common::shared_ptr<Core::Device> second;
    bool same;
};

// Each pair is asked both ways round.
inline void ExpectSameDevice(std::initializer_list<SameDeviceCase> cases) {
    for (const SameDeviceCase& c : cases) {
        EXPECT_EQ(c.first->IsSameDevice(c.second), c.same) << c.what;
        EXPECT_EQ(c.second->IsSameDevice(c.first), c.same) << c.what;
    }
}

struct NestedIdCase {
    const char* what;
    Common::shared_ptr<Core::Device> parent;
    Core::Device* device;  // attached by the check, which owns it from then on
    const char* id;
};

// Attaches each device below its parent: the id it publishes on attaching
// and the id built afterwards are both the expected one.
inline void ExpectIdsOnceAttached(std::initializer_list<NestedIdCase> cases) {
    for (const NestedIdCase& c : cases) {
        Common::shared_ptr<Core::Device> device(c.device);
        EXPECT_TRUE(c.parent->AddDevice(device)) << c.what;
        EXPECT_EQ(device->GetAttributeText(ATTR_NAME_UNIQUE_ID), c.id) << c.what;
        EXPECT_EQ(device->GetUniqueId(), c.id) << c.what;
    }
}

inline size_t ChildCount(Core::Device& device) {
    size_t count = 0;
    for (auto it = device.BeginChildren(); it != device.EndChildren(); ++it) ++count;
    return count;
}

// An address text with the given fields set and every other field empty.
inline std::string AddressOf(std::initializer_list<std::pair<Core::SysMod::DeviceAddressField, std::string>> set) {
    Core::SysMod::DeviceAddress fields;
    for (const auto& [index, text] : set) fields[index] = text;
    return Core::SysMod::FormatDeviceAddress(fields);
}

inline Common::list<std::string> TextList(std::initializer_list<const char*> texts) {
    Common::list<std::string> list;
    for (const char* text : texts) list.push_back(text);
    return list;
}

}  // namespace schematest
