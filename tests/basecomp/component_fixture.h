// A component base on a fresh machine whose drive C: is the current
// directory, with the files a test writes there.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Source/basecomp/BaseComponent.h"
#include "platform/testing.h"

namespace basecomptest {

inline std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// A component base whose fields the tests read.
class TestComponent : public CBaseComponent {
public:
    using CBaseComponent::infFile_;
    using CBaseComponent::infSection_;
    using CBaseComponent::installedFilePath_;
    using CBaseComponent::installType_;
    using CBaseComponent::packageFileName_;
    using CBaseComponent::presentDevices_;
    using CBaseComponent::rebootRequired_;
    using CBaseComponent::requiredDiskSpace_;
    using CBaseComponent::serviceName_;
    using CBaseComponent::shellExecuteDirectory_;
    using CBaseComponent::shellExecuteFile_;
    using CBaseComponent::silentCapable_;
    using CBaseComponent::supportedDevices_;
    using CBaseComponent::supportedOS_;
    using CBaseComponent::supportedScsiIds_;
};

class ComponentMachine : public ::testing::Test {
protected:
    void SetUp() override {
        plat::test::resetMachine();
        plat::test::setCommandLine(u"C:\\Kestrum\\kestrum_host.exe");
    }
    void TearDown() override { plat::test::resetMachine(); }
};

} // namespace basecomptest
