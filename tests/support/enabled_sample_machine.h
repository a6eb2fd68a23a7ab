// The example machine loaded with the library's operations registered and
// the pairs the component enables at start-up, and a fresh root to
// re-enumerate it from.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/testing.h"
#include "support/sample_machine.h"
#include "velk/core/Device.h"
#include "velk/core/OperationRegistry.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/operations/RegistrationLists.h"
#include "velk/schema/ModRoot.h"
#include "velk/system/CommandCache.h"

namespace testsupport {

class EnabledSampleMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(plat::test::loadMachine(SampleMachinePath(), &error)) << error;
        Core::SysMod::SetCommandCacheEnabled(false);
        Operations::RegisterOperations();
        for (const Operations::EnablePair& pair : Operations::EnableList()) {
            Core::OperationRegistry::EnableOperation(pair.typeName, pair.operationName);
        }
        root_ = (new Schema::ModRoot())->GetSharedThis();
    }
    void TearDown() override { plat::test::resetMachine(); }

    void Reenumerate()
    {
        Core::Device::ReenumeratePredicate everything;
        root_->Reenumerate(everything);
    }

    Common::shared_ptr<Core::Device> root_;
};

}  // namespace testsupport
