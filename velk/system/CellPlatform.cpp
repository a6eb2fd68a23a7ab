#include "velk/system/CellPlatform.h"

#include "velk/core/Conversions.h"

#include "platform/registry.h"

#include <string>

namespace Core::SysMod {

namespace {

// Subkeys are looked at by index up to this bound at most.
constexpr DWORD MaxSubkeyIndex = 65534;

}  // namespace

bool IsCellPlatform()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\ACPI\\DSDT\\XQ", 0, KEY_ENUMERATE_SUB_KEYS, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    bool cell = false;
    for (DWORD index = 0; index <= MaxSubkeyIndex && !cell; ++index) {
        char name[256] = {};  // a key name has at most 255 characters
        DWORD length = sizeof name;
        const LSTATUS status = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status == ERROR_SUCCESS && length >= 4) {
            cell = Common::ToUpper(std::string(name, 4)) == "CELL";
        }
    }
    RegCloseKey(key);
    return cell;
}

}  // namespace Core::SysMod
