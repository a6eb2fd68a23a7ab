// Registry keys and services of the legacy installer on the simulated
// machine: typed reads and writes, recursive deletion, the local machine by
// name, and services created, started, stopped and deleted.
#include <gtest/gtest.h>

#include <string>

#include "Source/basecomp/RegistryKey.h"
#include "Source/basecomp/ServiceControl.h"
#include "Source/basecomp/ServiceManager.h"
#include "component_fixture.h"
#include "platform/registry_values.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/system_info.h"
#include "platform/thread.h"

namespace {

class RegistryControl : public basecomptest::ComponentMachine {};

TEST_F(RegistryControl, ValuesReadOnlyWithTheirOwnType) {
    CRegistryKey key(u"SOFTWARE\\Kestrum\\Settings");
    // The key does not exist yet; the first write creates it.
    EXPECT_EQ(key.Exists(), 0);
    ASSERT_EQ(key.WriteDword(u"Count", 7), 1);
    ASSERT_EQ(key.WriteValue(u"Name", u"drive firmware", REG_SZ), 1);
    const BYTE bytes[] = {1, 2, 3, 4};
    // A differently cased path writes to the same key, as the read of "Blob" through key shows.
    CRegistryKey(u"software\\kestrum\\settings").WriteValue(u"Blob", bytes, REG_BINARY);
    EXPECT_EQ(key.Exists(), 1);

    DWORD count = 0;
    // Value names match regardless of case.
    EXPECT_EQ(key.ReadDword(u"count", &count), 1);
    EXPECT_EQ(count, 7u);
    CStr name;
    EXPECT_EQ(key.ReadString(u"Name", &name), 1);
    EXPECT_EQ(basecomptest::narrow(name.Text()), "drive firmware");
    BYTE read[4] = {};
    EXPECT_EQ(key.ReadBinary(u"Blob", read, sizeof read), 1);
    EXPECT_EQ(read[3], 4);

    // Another type, or no such value: 0 and the output untouched.
    DWORD untouched = 0xABCD;
    EXPECT_EQ(key.ReadDword(u"Name", &untouched), 0);
    EXPECT_EQ(key.ReadDword(u"Missing", &untouched), 0);
    EXPECT_EQ(untouched, 0xABCDu);
    CStr kept(u"kept");
    EXPECT_EQ(key.ReadString(u"Count", &kept), 0);
    EXPECT_EQ(basecomptest::narrow(kept.Text()), "kept");
    EXPECT_EQ(key.ReadBinary(u"Count", read, sizeof read), 0);
    BYTE any[8] = {};
    // ReadValue accepts any type but needs room. "drive firmware" is 14 characters plus the
    // terminator, 15 UTF-16 units or 30 bytes, more than the 8 given.
    EXPECT_EQ(key.ReadValue(u"Name", any, sizeof any), 0);  // the text does not fit
    EXPECT_EQ(key.ReadValue(u"Count", any, sizeof any), 1);

    ASSERT_EQ(key.Open(), 1);
    // The 30 bytes include the terminator.
    EXPECT_EQ(key.ValueSize(u"Name"), 30u);
    key.Close();
    EXPECT_EQ(key.ValueSize(u"Name"), 0u);  // only in an open key

    EXPECT_EQ(key.DeleteValue(u"Count"), 1);
    EXPECT_EQ(key.ReadDword(u"Count", &count), 0);
    EXPECT_EQ(key.DeleteValue(u"Count"), 0);
    // A key with an empty path reports not existing.
    EXPECT_EQ(CRegistryKey(u"").Exists(), 0);
    // Deleting a value from a missing key returns 0.
    EXPECT_EQ(CRegistryKey(u"SOFTWARE\\Missing").DeleteValue(u"Count"), 0);
}

TEST_F(RegistryControl, DeleteTreeRemovesNestedKeys) {
    CRegistryKey(u"SYSTEM\\Test\\Root\\A\\Deep\\Deeper").WriteDword(u"x", 1);
    CRegistryKey(u"SYSTEM\\Test\\Root\\B").Create();
    CRegistryKey(u"SYSTEM\\Test\\RootSibling").Create();
    CRegistryKey(u"SYSTEM\\Test\\Root").WriteDword(u"y", 2);

    CRegistryKey root(u"SYSTEM\\Test\\Root");
    // Values at every level go with the keys. The sibling "RootSibling" shares the prefix but is
    // not a subkey, so it stays.
    EXPECT_EQ(root.DeleteTree(), 1);
    EXPECT_EQ(root.Exists(), 0);
    EXPECT_EQ(CRegistryKey(u"SYSTEM\\Test\\Root\\A\\Deep\\Deeper").Exists(), 0);
    EXPECT_EQ(CRegistryKey(u"SYSTEM\\Test\\RootSibling").Exists(), 1);
    EXPECT_EQ(root.DeleteTree(), 1);  // a missing key is no failure
}

TEST_F(RegistryControl, MachineNameAddressesTheLocalMachine) {
    WCHAR name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(name, &size));
    const std::u16string unc = u"\\\\" + std::u16string(name);

    // The local computer's name prefixed with backslashes reaches the local registry. The bare
    // name without backslashes works too, as the deletion below shows.
    CRegistryKey remote(unc.c_str(), u"SOFTWARE\\Remote\\Child");
    ASSERT_EQ(remote.WriteDword(u"v", 3), 1);
    DWORD value = 0;
    EXPECT_EQ(CRegistryKey(u"SOFTWARE\\Remote\\Child").ReadDword(u"v", &value), 1);
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(CRegistryKey(name, u"SOFTWARE\\Remote").DeleteTree(), 1);
    EXPECT_EQ(CRegistryKey(u"SOFTWARE\\Remote").Exists(), 0);

    // A machine that is not there has no registry to reach.
    CRegistryKey elsewhere(u"\\\\ELSEWHERE", u"SOFTWARE\\Remote");
    EXPECT_EQ(elsewhere.WriteDword(u"v", 1), 0);
    // The failed remote write created nothing locally.
    EXPECT_EQ(CRegistryKey(u"SOFTWARE\\Remote").Exists(), 0);
}

class ServiceControl : public basecomptest::ComponentMachine {
protected:
    // Creates a demand-start kernel driver service with fixed details; only the name varies
    // between calls.
    static int create(const WCHAR* name) {
        return CServiceControl(name).Create(u"Kestrum Driver", u"System32\\drivers\\kesdrv.sys", SERVICE_KERNEL_DRIVER,
                                            SERVICE_DEMAND_START, u"SCSI miniport", nullptr);
    }
    // Returns the service's Start value, or 0xFFFF when there is none, because ReadDword leaves
    // its output untouched on failure.
    static DWORD start(const WCHAR* name) {
        DWORD value = 0xFFFF;
        const std::u16string path = u"SYSTEM\\CurrentControlSet\\Services\\" + std::u16string(name);
        CRegistryKey(path.c_str()).ReadDword(u"Start", &value);
        return value;
    }
};

TEST_F(ServiceControl, CreatedServiceStartsStopsAndIsDeleted) {
    CServiceControl missing(u"kesdrv");
    EXPECT_EQ(missing.ServiceKeyExists(), 0);
    EXPECT_EQ(missing.Start(), 0);
    EXPECT_EQ(missing.IsRunning(), 0);

    ASSERT_EQ(create(u"kesdrv"), 1);
    // Service names match regardless of case, so the upper-case create collides.
    EXPECT_EQ(create(u"KESDRV"), 0);  // already there
    CServiceControl service(u"kesdrv");
    EXPECT_EQ(service.ServiceKeyExists(), 1);
    EXPECT_EQ(start(u"kesdrv"), SERVICE_DEMAND_START);
    EXPECT_EQ(service.IsRunning(), 0);
    EXPECT_EQ(service.Stop(), 0);  // not running

    ASSERT_EQ(service.Start(), 1);
    EXPECT_EQ(service.IsRunning(), 1);
    EXPECT_EQ(service.Start(), 1);  // already running: no second start call, which would fail
    SERVICE_STATUS status = {};
    EXPECT_EQ(service.SendControl(SERVICE_CONTROL_INTERROGATE, &status), 1);
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    EXPECT_EQ(service.Stop(), 1);
    EXPECT_EQ(service.IsRunning(), 0);

    // A subkey under the service's event log source shows that deletion removes that whole tree,
    // not only the service key.
    CRegistryKey(u"System\\CurrentControlSet\\Services\\EventLog\\System\\kesdrv\\Sub").Create();
    EXPECT_EQ(service.Delete(0), 1);
    EXPECT_EQ(service.ServiceKeyExists(), 0);
    EXPECT_EQ(CRegistryKey(u"SYSTEM\\CurrentControlSet\\Services\\kesdrv").Exists(), 0);
    EXPECT_EQ(CRegistryKey(u"System\\CurrentControlSet\\Services\\EventLog\\System\\kesdrv").Exists(), 0);
    EXPECT_EQ(service.Delete(0), 1);  // a service that is not there
}

TEST_F(ServiceControl, RunningServiceIsDisabledWithoutForceAndMarkedWithIt) {
    ASSERT_EQ(create(u"kesdrv"), 1);
    CServiceControl service(u"kesdrv");
    ASSERT_EQ(service.Start(), 1);
    // A running service is not removed; its start type becomes 4, which IsDisabled reports, and it
    // keeps running.
    EXPECT_EQ(service.Delete(0), 1);
    EXPECT_EQ(start(u"kesdrv"), 4u);
    EXPECT_EQ(service.IsDisabled(), 1);
    EXPECT_EQ(service.IsRunning(), 1);
    EXPECT_EQ(service.IsMarkedForDeletion(), 0);

    EXPECT_EQ(service.SetStartType(SERVICE_DEMAND_START), 1);
    EXPECT_EQ(service.IsDisabled(), 0);
    // With force it is marked for deletion, and creating the same name fails while the mark
    // stands.
    EXPECT_EQ(service.Delete(1), 1);
    EXPECT_EQ(service.IsMarkedForDeletion(), 1);
    EXPECT_EQ(create(u"kesdrv"), 0);
    EXPECT_EQ(service.SetStartType(SERVICE_DEMAND_START), 1);  // clears the mark
    EXPECT_EQ(service.IsMarkedForDeletion(), 0);
    EXPECT_EQ(service.Stop(), 1);  // the marked service goes once stopped
    EXPECT_EQ(service.ServiceKeyExists(), 0);
    // Once the service is gone, changing its start type fails.
    EXPECT_EQ(service.Disable(), 0);
    EXPECT_EQ(service.SetStartType(SERVICE_DEMAND_START), 0);
}

TEST_F(ServiceControl, DeviceKeysFollowTheNamesCase) {
    // The legacy keys use "LEGACY_" and the upper-cased name; the root device key is under the
    // name itself.
    CServiceControl service(u"kesDrv");
    CRegistryKey(u"System\\CurrentControlSet\\Enum\\Root\\LEGACY_KESDRV\\0000").Create();
    EXPECT_EQ(service.LegacyEnumKeyExists(), 1);
    EXPECT_EQ(service.LegacyDeviceKeyExists(), 1);
    EXPECT_EQ(service.RootDeviceKeyExists(), 0);
    CRegistryKey(u"System\\CurrentControlSet\\Enum\\Root\\KESDRV\\0000").Create();
    EXPECT_EQ(service.RootDeviceKeyExists(), 1);

    // The status flags are read under the name as stored: the stand-in's keys
    // ignore case, so the upper-cased key answers too.
    CRegistryKey(u"System\\CurrentControlSet\\Enum\\Root\\LEGACY_KESDRV\\0000").WriteDword(u"StatusFlags", 0x40008);
    // 0x40008 reads as marked and 0x8 does not. A control without a name is never marked.
    EXPECT_EQ(service.IsMarkedForDeletion(), 1);
    CRegistryKey(u"System\\CurrentControlSet\\Enum\\Root\\LEGACY_KESDRV\\0000").WriteDword(u"StatusFlags", 0x8);
    EXPECT_EQ(service.IsMarkedForDeletion(), 0);
    EXPECT_EQ(CServiceControl().IsMarkedForDeletion(), 0);

    // HasEnumeratedDevices reads "Count" under the upper-cased name's Enum key and answers 1 only
    // for a nonzero count.
    CRegistryKey enumKey(u"System\\CurrentControlSet\\KESDRV\\Enum");
    enumKey.WriteDword(u"Count", 0);
    EXPECT_EQ(service.HasEnumeratedDevices(), 0);
    enumKey.WriteDword(u"Count", 2);
    EXPECT_EQ(service.HasEnumeratedDevices(), 1);
}

TEST_F(ServiceControl, RemoteManagerOnlyOnTheLocalMachine) {
    CServiceControl elsewhere(u"\\\\ELSEWHERE", u"kesdrv");
    EXPECT_STREQ(basecomptest::narrow(elsewhere.Name()).c_str(), "");  // the name is kept only when the manager opens
    EXPECT_EQ(elsewhere.Open(), 0);
    CServiceManager manager(u"\\\\ELSEWHERE");
    EXPECT_EQ(manager.Open(), 0);
    // The manager for an unreachable machine fails with ERROR_BAD_NETPATH, and locking without an
    // open manager fails.
    EXPECT_EQ(manager.LastError(), ERROR_BAD_NETPATH);
    EXPECT_EQ(manager.Lock(), 0);
}

// What the helper thread needs: the manager holding the lock and how long to wait before releasing
// it.
struct Unlocker {
    CServiceManager* holder;
    DWORD after;
};

// Runs on its own thread: sleeps for the given time, then releases the holder's lock so the waiter
// can take it.
DWORD unlockLater(LPVOID parameter) {
    auto* unlocker = static_cast<Unlocker*>(parameter);
    Sleep(unlocker->after);
    unlocker->holder->Unlock();
    return 0;
}

TEST_F(ServiceControl, LockRetriesEverySecondSixtyTimes) {
    // Under the scoped clock, Sleep and the tick count agree exactly, so the waiter's elapsed time
    // can be compared with 60000 exactly.
    plat::test::VirtualClockScope clock;
    struct Case {
        DWORD heldFor;  // milliseconds before the other holder unlocks
        int answer;
    };
    // At 59500 ms the lock is free before the sixtieth one-second retry, which succeeds. At 60500
    // ms every retry fails. Both take 60000 ms.
    for (const Case c : {Case{59500, 1}, Case{60500, 0}}) {
        CServiceManager holder;
        ASSERT_EQ(holder.Open(), 1);
        ASSERT_EQ(holder.Lock(), 1);
        Unlocker unlocker{&holder, c.heldFor};
        const HANDLE thread = CreateThread(nullptr, 0, unlockLater, &unlocker, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        CServiceManager waiter;
        ASSERT_EQ(waiter.Open(), 1);
        const ULONGLONG began = GetTickCount64();
        EXPECT_EQ(waiter.Lock(), c.answer) << c.heldFor;
        EXPECT_EQ(GetTickCount64() - began, 60000u) << c.heldFor;
        EXPECT_EQ(WaitForServiceDatabaseUnlock(), c.answer == 1 ? 1 : 0) << "the waiter holds it, or nobody does";
        // Waiting for the thread keeps holder and unlocker, which are locals of this iteration,
        // alive until the thread has used them.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

} // namespace
