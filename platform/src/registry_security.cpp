/*
 * Implements RegGetKeySecurity and RegSetKeySecurity over the simulated registry store. Each call
 * first records itself with noteCall. It then turns the handle into its upper-cased path through
 * keyPath, which also checks the handle's granted access. Finally it reads or replaces the key's
 * security in RegistryStore. Reading builds a self-relative descriptor that holds only the
 * requested owner, group and DACL parts. Writing accepts only a DACL and stores the parsed entry
 * list.
 */
#include "platform/registry_security.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "registry_keys.h"
#include "registry_store.h"
#include "scheduler.h"
#include "security_descriptors.h"

using plat::detail::noteCall;

namespace {

// The path of an open key, checked for the access the call needs.
LSTATUS keyPath(HKEY key, REGSAM needed, std::u16string* path) {
    REGSAM access = 0;
    if (!plat::detail::openRegistryKey(key, path, &access)) {
        return ERROR_INVALID_HANDLE;
    }
    // Every bit of needed must be granted; having just one of them is not enough.
    return (access & needed) != needed ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

} // namespace

LSTATUS RegGetKeySecurity(HKEY key, SECURITY_INFORMATION which, PSECURITY_DESCRIPTOR descriptor, LPDWORD size) {
    noteCall(__func__);
    constexpr SECURITY_INFORMATION kKept =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    // A request for any part other than owner, group or DACL is refused before the handle is even
    // looked up.
    if (size == nullptr || (which & ~kKept) != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    std::u16string path;
    const LSTATUS status = keyPath(key, READ_CONTROL, &path);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    sim::KeySecurity security;
    if (!plat::detail::RegistryStore::instance().security(path, &security)) {
        // The handle is still open but its key is no longer in the store, for instance after
        // removal through another handle.
        return ERROR_KEY_DELETED;
    }
    const std::vector<BYTE> made = plat::detail::selfRelativeDescriptor(security, which);
    // The caller's room is read before *size is overwritten with the required length, so a caller
    // with a too small buffer learns the exact size to retry with.
    const DWORD room = *size;
    *size = static_cast<DWORD>(made.size());
    // A null descriptor works as a size query: it returns ERROR_INSUFFICIENT_BUFFER with *size
    // already set.
    if (descriptor == nullptr || room < made.size()) {
        return ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(descriptor, made.data(), made.size());
    return ERROR_SUCCESS;
}

LSTATUS RegSetKeySecurity(HKEY key, SECURITY_INFORMATION which, PSECURITY_DESCRIPTOR descriptor) {
    noteCall(__func__);
    // Only the DACL can be replaced; owner, group or combined requests are refused.
    if (which != DACL_SECURITY_INFORMATION || descriptor == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    std::u16string path;
    const LSTATUS status = keyPath(key, WRITE_DAC, &path);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    std::optional<std::vector<sim::AccessEntry>> dacl;
    if (!plat::detail::readDescriptorDacl(descriptor, &dacl)) {
        return ERROR_INVALID_SECURITY_DESCR;
    }
    return plat::detail::RegistryStore::instance().setAccessList(path, std::move(dacl)) ? ERROR_SUCCESS
                                                                                        : ERROR_KEY_DELETED;
}
