// The example machine loaded as the component runs it: the read cache off,
// the library's operations registered and the pairs the component enables
// at start-up enabled, ready for a re-enumeration.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/testing.h"
#include "support/sample_machine.h"
#include "velk/operations/RegisterOperations.h"
#include "velk/operations/RegistrationLists.h"
#include "velk/system/CommandCache.h"

namespace testsupport {

inline void LoadSampleMachineWithOperations()
{
    std::string error;
    ASSERT_TRUE(plat::test::loadMachine(SampleMachinePath(), &error)) << error;
    Core::SysMod::SetCommandCacheEnabled(false);
    Operations::RegisterOperations();
    for (const Operations::EnablePair& pair : Operations::EnableList()) {
        Core::OperationRegistry::EnableOperation(pair.typeName, pair.operationName);
    }
}

}  // namespace testsupport
