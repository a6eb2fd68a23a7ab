#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/hal/command/cdbInterface.h"
#include "os_common/hal/deviceBase.h"
#include "os_common/hal/flashDevice.h"
#include "support/storage_api_double.h"

// Setup shared by the device-layer tests.
namespace haltest {

// The CDB bytes of a descriptor; empty while it is not built.
inline std::vector<uint8_t> cdbOf(const hal::CDBInterface& descriptor)
{
    const uint8_t* bytes = descriptor.getCdb();
    return bytes ? std::vector<uint8_t>(bytes, bytes + descriptor.getCdbLength()) : std::vector<uint8_t>{};
}

// Runs `build` and returns the reason text of the InvalidCDBParametersException
// it throws ("" when it throws nothing).
inline std::string reasonOf(const std::function<void()>& build)
{
    try {
        build();
    } catch (const hal::CDBInterface::InvalidCDBParametersException& e) {
        EXPECT_EQ("CDB was created with invalid parameters", e.message());
        return e.details();
    }
    return "";
}

// Runs `build` and returns "message@line" of the framework exception it
// throws ("" when it throws nothing); the exception must name `file`.
inline std::string failureOf(const std::string& file, const std::function<void()>& build)
{
    try {
        build();
    } catch (const RuntimeExceptionBase& e) {
        EXPECT_EQ(file, e.file());
        return e.message() + "@" + std::to_string(e.line());
    }
    return "";
}

// The ids of a device set, in set order.
inline std::vector<std::string> idsOf(const hal::DeviceSet& set)
{
    std::vector<std::string> ids;
    for (const hal::DeviceBase* d : set) {
        ids.push_back(d->getId());
    }
    return ids;
}

// A scripted interface and a tree root without one; the root owns the nodes
// added below it and deletes them with the fixture.
struct TreeFixture : testing::Test {
    StorageApiDouble api;
    hal::FlashDeviceBase root{"", nullptr};

    ~TreeFixture() override { root.deleteTree(); }

    // A new node of the given class over the interface, with a device of
    // that AttrType text added to the interface's table.
    template <typename Node = hal::FlashDeviceBase>
    Node* make(const std::string& id, const std::string& type)
    {
        api.add(id, "", type);
        return new Node(id, &api);
    }
};

} // namespace haltest
