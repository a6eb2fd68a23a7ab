// Registry keys with an owner and an access list: a deletion the key
// refuses is retried after granting full access, a grant the key does not
// allow ends the deletion with failure, and the machine description gives
// keys their security.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Source/basecomp/RegistryKey.h"
#include "platform/described_machine.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/registry_security.h"

namespace {

using describedtest::json;

// The well-known identifiers of the Administrators group and the local system account. The grant
// test reads their sub-authorities back as {32, 544} and {18}.
const char* const kAdministrators = "S-1-5-32-544";
const char* const kSystem = "S-1-5-18";
// The legacy device key and its "0000" instance. The fixture locks both, but not the "Control"
// subkey.
const WCHAR* const kLegacy = u"SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_KESDRV";
const WCHAR* const kLegacyDevice = u"SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_KESDRV\\0000";
const WCHAR* const kLocked = u"SOFTWARE\\Kestrum\\Locked";

// Builds one access list entry in the machine description's format: an allow or deny type, a
// trustee identifier and an array of right names.
json entry(const char* type, const char* sid, json rights) {
    return {{"type", type}, {"sid", sid}, {"rights", std::move(rights)}};
}

// Full control for the system, reading for the Administrators.
json systemKeyAccess() {
    return json::array({entry("allow", kSystem, {"KEY_ALL_ACCESS"}), entry("allow", kAdministrators, {"KEY_READ"})});
}

// Opens the key with `access`: the open's status.
LSTATUS openWith(const WCHAR* path, REGSAM access) {
    // Closes the key on success, so each check sees only the status and leaks no handle.
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, access, &key);
    if (status == ERROR_SUCCESS) {
        RegCloseKey(key);
    }
    return status;
}

// The instance key's security is described under "legacy_kesdrv" in lower case. The denied
// all-access open in the first test shows it still applies to "LEGACY_KESDRV\\0000", so key paths
// in the description match regardless of case.
class RegistrySecurity : public describedtest::DescribedMachine {
protected:
    // The legacy device's keys, owned by the Administrators and readable by
    // them only (its "Control" subkey is open to all), and a key that the
    // system owns.
    void SetUp() override {
        DescribedMachine::SetUp();
        use(machine({{"registry",
                      {{"HKEY_LOCAL_MACHINE",
                        {{"SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_KESDRV", json::object()},
                         {"SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_KESDRV\\0000",
                          {{"Service", {{"type", "REG_SZ"}, {"data", "kesdrv"}}}}},
                         {"SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_KESDRV\\0000\\Control", json::object()},
                         {"SOFTWARE\\Kestrum\\Locked", json::object()}}},
                       {"keySecurity",
                        {{"SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_KESDRV", {{"access", systemKeyAccess()}}},
                         {"SYSTEM\\CurrentControlSet\\Enum\\Root\\legacy_kesdrv\\0000", {{"access", systemKeyAccess()}}},
                         {"SOFTWARE\\Kestrum\\Locked", {{"owner", kSystem}, {"access", systemKeyAccess()}}}}}}}}));
    }
};

TEST_F(RegistrySecurity, RefusedDeletionIsRetriedWithFullAccess) {
    EXPECT_EQ(openWith(kLegacyDevice, KEY_ALL_ACCESS), ERROR_ACCESS_DENIED);
    // Only KEY_READ is asked for, so the open succeeds. The refusal comes at deletion, which
    // grants full access and then retries.
    CRegistryKey legacy(kLegacy);
    legacy.SetAccess(KEY_READ);
    EXPECT_EQ(legacy.DeleteTree(), 1);
    EXPECT_EQ(openWith(kLegacyDevice, KEY_READ), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(openWith(kLegacy, KEY_READ), ERROR_FILE_NOT_FOUND);
    // Only the legacy tree goes; its parent is untouched.
    EXPECT_EQ(openWith(u"SYSTEM\\CurrentControlSet\\Enum\\Root", KEY_READ), ERROR_SUCCESS);
}

TEST_F(RegistrySecurity, KeyThatDoesNotOpenIsNotReportedDeleted) {
    // All access (the default mask) is more than the Administrators have.
    EXPECT_EQ(CRegistryKey(kLegacy).DeleteTree(), 0);
    EXPECT_EQ(openWith(kLegacyDevice, KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(openWith(kLegacy, KEY_READ), ERROR_SUCCESS);
}

TEST_F(RegistrySecurity, DeletionEndsInFailureWhenFullAccessCannotBeGranted) {
    // The system owns the key, so the Administrators may not change its list.
    CRegistryKey locked(kLocked);
    locked.SetAccess(KEY_READ);
    // The deletion fails and the key's original list stays, as the two opens below show: reading
    // is still allowed, deletion still denied.
    EXPECT_EQ(locked.DeleteTree(), 0);
    EXPECT_EQ(locked.GrantFullAccess(HKEY_LOCAL_MACHINE, kLocked), 0);
    EXPECT_EQ(openWith(kLocked, KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(openWith(kLocked, DELETE), ERROR_ACCESS_DENIED);
}

TEST_F(RegistrySecurity, GrantGivesFullControlToTheAdministratorsAndTheSystem) {
    CRegistryKey key(kLegacyDevice);
    // Granting fails for a key that does not exist and for a machine that cannot be reached.
    EXPECT_EQ(key.GrantFullAccess(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kestrum\\Missing"), 0);
    EXPECT_EQ(CRegistryKey(u"\\\\ELSEWHERE", kLegacyDevice).GrantFullAccess(HKEY_LOCAL_MACHINE, kLegacyDevice), 0);
    ASSERT_EQ(key.GrantFullAccess(HKEY_LOCAL_MACHINE, kLegacyDevice), 1);
    EXPECT_EQ(openWith(kLegacyDevice, KEY_ALL_ACCESS), ERROR_SUCCESS);

    // The new list as the key answers it: two entries allowing all access.
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLegacyDevice, 0, KEY_READ, &opened), ERROR_SUCCESS);
    DWORD size = 0;
    // The size query fails with ERROR_INSUFFICIENT_BUFFER but sets size, which is then used to
    // allocate the buffer for the real call.
    ASSERT_EQ(RegGetKeySecurity(opened, DACL_SECURITY_INFORMATION, nullptr, &size), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> descriptor(size);
    ASSERT_EQ(RegGetKeySecurity(opened, DACL_SECURITY_INFORMATION, descriptor.data(), &size), ERROR_SUCCESS);
    // The handle was opened for KEY_READ only, so writing the list back is refused even though the
    // list now allows all access.
    EXPECT_EQ(RegSetKeySecurity(opened, DACL_SECURITY_INFORMATION, descriptor.data()), ERROR_ACCESS_DENIED);
    RegCloseKey(opened);

    // The descriptor is self-relative, so header.Dacl is a byte offset into the buffer. memcpy
    // reads each structure without depending on the buffer's alignment.
    SECURITY_DESCRIPTOR_RELATIVE header;
    std::memcpy(&header, descriptor.data(), sizeof header);
    ASSERT_NE(header.Control & SE_DACL_PRESENT, 0);
    ASSERT_NE(header.Dacl, 0u);
    ACL acl;
    std::memcpy(&acl, descriptor.data() + header.Dacl, sizeof acl);
    ASSERT_EQ(acl.AceCount, 2);
    // The entries start right after the ACL header. Each one is advanced over by its own AceSize.
    const BYTE* ace = descriptor.data() + header.Dacl + sizeof acl;
    std::vector<std::vector<DWORD>> trustees;
    for (int i = 0; i < 2; ++i) {
        ACCESS_ALLOWED_ACE allowed;
        std::memcpy(&allowed, ace, sizeof allowed);
        EXPECT_EQ(allowed.Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(allowed.Mask, KEY_ALL_ACCESS);
        // In a SID, byte 1 is the sub-authority count, bytes 2 to 7 the big-endian identifier
        // authority, and the 32-bit sub-authorities start at byte 8.
        const BYTE* sid = ace + offsetof(ACCESS_ALLOWED_ACE, SidStart);
        EXPECT_EQ(sid[7], 5);  // the NT authority
        std::vector<DWORD> subs(sid[1]);
        std::memcpy(subs.data(), sid + 8, subs.size() * sizeof(DWORD));
        trustees.push_back(subs);
        ace += allowed.Header.AceSize;
    }
    // The order shows the Administrators entry comes first, then the system's.
    EXPECT_EQ(trustees, (std::vector<std::vector<DWORD>>{{32, 544}, {18}}));
}

TEST_F(RegistrySecurity, AccessListEntriesGrantInOrderUntilOneDenies) {
    struct Case {
        const char* what;
        json owner;
        json access;
        REGSAM desired;
        LSTATUS status;
    };
    // Entries are checked in order, and a denial counts only for rights not already granted:
    // DELETE, denied to everyone first, blocks KEY_ALL_ACCESS but not KEY_READ. After a full grant
    // the same denial changes nothing. Grants to two groups the caller belongs to add up, while an
    // entry for a group the caller lacks gives nothing. GENERIC_READ is answered by a KEY_READ
    // grant. With an empty list the owner may still read and change the list, but nothing else,
    // and a non-owner may not even change it.
    const Case cases[] = {
        {"a denial before the grant", kAdministrators,
         json::array({entry("deny", "S-1-1-0", {"DELETE"}), entry("allow", kAdministrators, {"KEY_ALL_ACCESS"})}),
         KEY_ALL_ACCESS, ERROR_ACCESS_DENIED},
        {"the rights the denial leaves", kAdministrators,
         json::array({entry("deny", "S-1-1-0", {"DELETE"}), entry("allow", kAdministrators, {"KEY_ALL_ACCESS"})}),
         KEY_READ, ERROR_SUCCESS},
        {"a denial after the grant", kAdministrators,
         json::array({entry("allow", kAdministrators, {"KEY_ALL_ACCESS"}), entry("deny", "S-1-1-0", {"DELETE"})}),
         KEY_ALL_ACCESS, ERROR_SUCCESS},
        {"grants of two groups add up", kSystem,
         json::array({entry("allow", kAdministrators, {"KEY_READ"}), entry("allow", "S-1-1-0", {"DELETE"})}),
         KEY_READ | DELETE, ERROR_SUCCESS},
        {"entries of other accounts", kSystem, json::array({entry("allow", "S-1-5-32-545", {"KEY_ALL_ACCESS"})}),
         KEY_QUERY_VALUE, ERROR_ACCESS_DENIED},
        {"generic reading", kSystem, json::array({entry("allow", kAdministrators, {"KEY_READ"})}), GENERIC_READ,
         ERROR_SUCCESS},
        {"the owner changes the list", kAdministrators, json::array(), READ_CONTROL | WRITE_DAC, ERROR_SUCCESS},
        {"the owner only changes the list", kAdministrators, json::array(), KEY_QUERY_VALUE, ERROR_ACCESS_DENIED},
        {"another owner", kSystem, json::array(), WRITE_DAC, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        // Each case loads a fresh machine holding only "A\\B", so no case sees another case's
        // security.
        use(machine({{"registry",
                      {{"HKEY_LOCAL_MACHINE", {{"A\\B", json::object()}}},
                       {"keySecurity", {{"A\\B", {{"owner", c.owner}, {"access", c.access}}}}}}}}));
        EXPECT_EQ(openWith(u"A\\B", c.desired), c.status) << c.what;
        EXPECT_EQ(openWith(u"A", KEY_ALL_ACCESS), ERROR_SUCCESS) << c.what;  // the parent keeps no list
    }
}

TEST_F(RegistrySecurity, UnusableKeySecurityNamesTheField) {
    struct Case {
        json security;
        const char* reason;
    };
    const json allow = json::array({entry("allow", kAdministrators, {"KEY_READ"})});
    // Each case names the bad field by its path in the description: a key not described under
    // HKEY_LOCAL_MACHINE, an incomplete identifier, a sub-authority of 4294967296 (one more than
    // 32 bits hold), a missing access list, an unknown entry type, an unknown right, an empty
    // rights array, and two keys differing only in case.
    const Case cases[] = {
        {{{"A", {{"access", allow}}}}, "/registry/keySecurity/A: the key is not described in"},
        {{{"A\\B", {{"owner", "S-1-5-"}, {"access", allow}}}}, "/keySecurity/A\\B/owner: \"S-1-5-\" is not a security"},
        {{{"A\\B", {{"owner", "S-1-5-32-4294967296"}, {"access", allow}}}}, "is not a security identifier"},
        {{{"A\\B", {{"owner", kSystem}}}}, "/keySecurity/A\\B/access: is missing"},
        {{{"A\\B", {{"access", json::array({entry("permit", kSystem, {"KEY_READ"})})}}}},
         "/access/0/type: the type is \"allow\" or \"deny\""},
        {{{"A\\B", {{"access", json::array({entry("allow", kSystem, {"FULL"})})}}}},
         "/access/0/rights/0: \"FULL\" names no right"},
        {{{"A\\B", {{"access", json::array({entry("allow", kSystem, json::array())})}}}},
         "/access/0/rights: names no right"},
        {{{"A\\B", {{"access", allow}}}, {"a\\b", {{"access", allow}}}}, "/keySecurity/a\\b: the key's security is"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(load(machine({{"registry",
                                    {{"HKEY_LOCAL_MACHINE", {{"A\\B", json::object()}}}, {"keySecurity", c.security}}}}),
                          &error))
            << c.security.dump();
        // The reason is matched as a substring, so a case needs only the part of the message it
        // checks.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.security.dump() << "\n" << error;
    }
}

} // namespace
