// The storage bridge built over a simulated machine: the example machine (or
// another description) loaded on the virtual clock, the bridge's command log
// and host log captured, and the library tree re-enumerated as the
// framework's device-tree builder asks for it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os_common/hal/storageApiVelk/StorageApiVelk.h"
#include "os_common/installer/InstallerGlobals.h"
#include "os_common/logging/PrintInterface.h"
#include "platform/testing.h"
#include "support/sample_machine.h"
#include "velk/core/Device.h"
#include "velk/core/DeviceFactory.h"
#include "velk/system/CommandCache.h"

namespace bridgetest {

// Keeps every text written to it.
class CapturePrinter : public PrintInterface {
public:
    using PrintInterface::write;
    int write(const char* text) override
    {
        if (text == nullptr) return -1;
        std::lock_guard<std::mutex> hold(mutex_);
        text_ += text;
        return static_cast<int>(std::char_traits<char>::length(text));
    }
    std::string text() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return text_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        text_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// Tears the library's one root, which outlives every bridge in the process,
// down to nothing: a re-enumeration of a machine without storage removes
// every device the way a vanished one goes. Leaves the machine reset.
inline void EmptyLibraryRoot()
{
    plat::test::resetMachine();
    Core::DeviceFactory factory;
    Core::Device::ReenumeratePredicate everything;
    factory.GetRootDevice()->Reenumerate(everything);
}

// ctrl0 of the example machine and its drives in bays 0 and 1 (SAS, SATA).
inline constexpr const char* kCtrl0 = "AC:2993686580";
inline constexpr const char* kCtrl0Bay0 = "AC:2993686580,PD:0";
inline constexpr const char* kCtrl0Bay1 = "AC:2993686580,PD:1";

class BridgeMachine : public ::testing::Test {
protected:
    void SetUp() override { Load(testsupport::SampleMachinePath()); }

    void TearDown() override
    {
        bridge_.reset();
        EmptyLibraryRoot();
        Ostrel::engineeringLogPrinter = nullptr;
        Ostrel::hostLogPrinter = nullptr;
        plat::test::resetMachine();
    }

    // Loads a description on the virtual clock, builds the bridge with both
    // logs captured and re-enumerates the whole tree.
    void Load(const std::string& path)
    {
        LoadMachine(path);
        if (HasFatalFailure()) return;
        bridge_ = std::make_unique<hal::StorageApiVelk>();
        bridge_->reenumerateAll();
        commandLog_.clear();
        hostLog_.clear();
    }

    // Loads a description on the virtual clock with both logs captured,
    // without building a bridge.
    void LoadMachine(const std::string& path)
    {
        bridge_.reset();
        EmptyLibraryRoot();
        std::string error;
        ASSERT_TRUE(plat::test::loadMachine(path, &error)) << error;
        plat::test::useVirtualClock(true);
        Core::SysMod::SetCommandCacheEnabled(false);
        Ostrel::engineeringLogPrinter = &commandLog_;
        Ostrel::hostLogPrinter = &hostLog_;
    }

    hal::StorageApiVelk& Bridge() { return *bridge_; }

    CapturePrinter commandLog_;
    CapturePrinter hostLog_;
    std::unique_ptr<hal::StorageApiVelk> bridge_;
};

}  // namespace bridgetest
