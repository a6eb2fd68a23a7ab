// Full control of a registry key for the Administrators group and the local
// system account, so that a key which refuses its deletion can be deleted.
#include "Source/basecomp/RegistryKey.h"

#include <vector>

#include "platform/registry_security.h"
#include "platform/security.h"

namespace {

// The key's security descriptor reads (its size, then the descriptor).
bool readsSecurity(HKEY key) {
    // The first call, with no buffer, only reports the size needed. Any answer other than
    // ERROR_INSUFFICIENT_BUFFER, or a zero size, counts as not readable.
    DWORD size = 0;
    if (RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size) != ERROR_INSUFFICIENT_BUFFER || size == 0) {
        return false;
    }
    std::vector<BYTE> descriptor(size);
    // The descriptor is read only to show that the key's security can be read; its bytes are
    // dropped.
    return RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.data(), &size) == ERROR_SUCCESS;
}

// Sets an access list allowing KEY_ALL_ACCESS to the two SIDs.
bool setFullControl(HKEY key, PSID administrators, PSID system) {
    // This is each entry's fixed part without its SidStart field, whose place the SID takes. With
    // an administrators SID of 16 bytes (2 sub-authorities) and a system SID of 12 bytes (1
    // sub-authority), the size is 8 + 2 * 8 + 16 + 12 = 52 bytes.
    const DWORD entryFixed = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
    const DWORD size = sizeof(ACL) + 2 * entryFixed + GetLengthSid(administrators) + GetLengthSid(system);
    // Rounded up to whole DWORDs so the list is DWORD-aligned; 52 bytes make 13 DWORDs.
    std::vector<DWORD> list((size + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* acl = reinterpret_cast<PACL>(list.data());
    SECURITY_DESCRIPTOR descriptor = {};
    // The chain stops at the first failing step. When all succeed, the key's list is replaced by
    // just these two entries.
    return InitializeAcl(acl, static_cast<DWORD>(list.size() * sizeof(DWORD)), ACL_REVISION) &&
           AddAccessAllowedAce(acl, ACL_REVISION, KEY_ALL_ACCESS, administrators) &&
           AddAccessAllowedAce(acl, ACL_REVISION, KEY_ALL_ACCESS, system) &&
           InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) && IsValidSecurityDescriptor(&descriptor) &&
           RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
}

} // namespace

int CRegistryKey::GrantFullAccess(HKEY root, const WCHAR* path) {
    const WCHAR* machine = machine_.Length() == 0 ? nullptr : machine_.Text();
    HKEY connected = nullptr;
    if (RegConnectRegistryW(machine, root, &connected) != ERROR_SUCCESS) {
        return 0;
    }
    HKEY key = nullptr;
    // WRITE_DAC allows the list to be replaced, and KEY_READ lets the descriptor be read first.
    if (RegOpenKeyExW(connected, path, 0, WRITE_DAC | KEY_READ, &key) != ERROR_SUCCESS) {
        RegCloseKey(connected);
        return 0;
    }
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    PSID system = nullptr;
    // Each step runs only when the one before it succeeded, so either SID may stay null; the frees
    // below check for that.
    bool granted = readsSecurity(key) &&
                   AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                            0, 0, &administrators) &&
                   AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system) &&
                   setFullControl(key, administrators, system);
    if (administrators != nullptr) {
        FreeSid(administrators);
    }
    if (system != nullptr) {
        FreeSid(system);
    }
    // Both handles are closed whatever the answer.
    RegCloseKey(key);
    RegCloseKey(connected);
    return granted ? 1 : 0;
}
