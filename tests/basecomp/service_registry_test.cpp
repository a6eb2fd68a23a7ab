// Registry keys and services of the legacy installer on the simulated
// machine: typed reads and writes, recursive deletion, the local machine by
// name, and services created, started, stopped and deleted.
#include <gtest/gtest.h>

#include <string>

#include "Source/basecomp/RegistryKey.h"
#include "component_fixture.h"
#include "platform/registry_values.h"
#include "platform/system_info.h"

namespace {

class RegistryControl : public basecomptest::ComponentMachine {};

TEST_F(RegistryControl, ValuesReadOnlyWithTheirOwnType) {
    CRegistryKey key(u"SOFTWARE\\Kestrum\\Settings");
    EXPECT_EQ(key.Exists(), 0);
    ASSERT_EQ(key.WriteDword(u"Count", 7), 1);
    ASSERT_EQ(key.WriteValue(u"Name", u"drive firmware", REG_SZ), 1);
    const BYTE bytes[] = {1, 2, 3, 4};
    CRegistryKey(u"software\\kestrum\\settings").WriteValue(u"Blob", bytes, REG_BINARY);
    EXPECT_EQ(key.Exists(), 1);

    DWORD count = 0;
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
    EXPECT_EQ(key.ReadValue(u"Name", any, sizeof any), 0);  // the text does not fit
    EXPECT_EQ(key.ReadValue(u"Count", any, sizeof any), 1);

    ASSERT_EQ(key.Open(), 1);
    EXPECT_EQ(key.ValueSize(u"Name"), 30u);
    key.Close();
    EXPECT_EQ(key.ValueSize(u"Name"), 0u);  // only in an open key

    EXPECT_EQ(key.DeleteValue(u"Count"), 1);
    EXPECT_EQ(key.ReadDword(u"Count", &count), 0);
    EXPECT_EQ(key.DeleteValue(u"Count"), 0);
    EXPECT_EQ(CRegistryKey(u"").Exists(), 0);
    EXPECT_EQ(CRegistryKey(u"SOFTWARE\\Missing").DeleteValue(u"Count"), 0);
}

TEST_F(RegistryControl, DeleteTreeRemovesNestedKeys) {
    CRegistryKey(u"SYSTEM\\Test\\Root\\A\\Deep\\Deeper").WriteDword(u"x", 1);
    CRegistryKey(u"SYSTEM\\Test\\Root\\B").Create();
    CRegistryKey(u"SYSTEM\\Test\\RootSibling").Create();
    CRegistryKey(u"SYSTEM\\Test\\Root").WriteDword(u"y", 2);

    CRegistryKey root(u"SYSTEM\\Test\\Root");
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
    EXPECT_EQ(CRegistryKey(u"SOFTWARE\\Remote").Exists(), 0);
}

} // namespace
