// The example machine with the process-wide storage interface built over it:
// the attribute cache with the bridge inside, as the installer's device
// search creates it.
#pragma once

#include "bridge_machine.h"
#include "os_common/hal/storageApiExtension/StorageApiExtension.h"
#include "os_common/installer/StorageInterfaceObject.h"

namespace bridgetest {

using Cache = hal::StorageApiExtension<hal::StorageApiVelk>;

class CacheMachine : public BridgeMachine {
protected:
    void SetUp() override
    {
        LoadMachine(testsupport::SampleMachinePath());
        if (HasFatalFailure()) return;
        cache_ = Cache::create();
    }

    void TearDown() override
    {
        deleteStorageInterfaceObject();
        cache_ = nullptr;
        BridgeMachine::TearDown();
    }

    Cache& cache() { return *cache_; }

    Cache* cache_ = nullptr;
};

}  // namespace bridgetest
