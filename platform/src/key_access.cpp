/*
 * Decides whether the process may use a registry key with given rights. It maps generic rights to
 * key rights and walks the key's access list for the Administrators and Everyone identities.
 */
#include "key_access.h"

#include "platform/file.h"
#include "platform/security.h"

namespace plat::detail {

namespace {

constexpr REGSAM kKeyWrite = 0x00020006;
// The rights that only choose a registry view.
constexpr REGSAM kWow64Views = 0x00000300;

const sim::SecurityId kEveryone{1, {0}};

bool inProcessToken(const sim::SecurityId& sid) { return sid == sim::kAdministrators || sid == kEveryone; }

REGSAM mapped(REGSAM rights) {
    // Generic and view-choosing bits are removed, and each generic right adds the key rights it
    // stands for.
    REGSAM specific = rights & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | kWow64Views);
    if ((rights & (GENERIC_READ | GENERIC_EXECUTE)) != 0) {
        specific |= KEY_READ;
    }
    if ((rights & GENERIC_WRITE) != 0) {
        specific |= kKeyWrite;
    }
    if ((rights & GENERIC_ALL) != 0) {
        specific |= KEY_ALL_ACCESS;
    }
    return specific;
}

} // namespace

bool keyAccessGranted(const sim::KeySecurity& security, REGSAM desired) {
    if (!security.access) {
        return true;
    }
    REGSAM wanted = mapped(desired);
    // An owner in the process's groups gets READ_CONTROL and WRITE_DAC without an entry.
    if (inProcessToken(security.owner)) {
        wanted &= ~(READ_CONTROL | WRITE_DAC);
    }
    for (const sim::AccessEntry& entry : *security.access) {
        if (wanted == 0) {
            break;
        }
        if (!inProcessToken(entry.trustee)) {
            continue;
        }
        const REGSAM rights = mapped(entry.rights);
        // A deny entry fails the check as soon as it covers any right still wanted, even if a
        // later entry would allow it.
        if (!entry.allow && (rights & wanted) != 0) {
            return false;
        }
        if (entry.allow) {
            wanted &= ~rights;
        }
    }
    // Rights that no entry granted leave the access denied.
    return wanted == 0;
}

} // namespace plat::detail
