#include "platform/registry_values.h"

#include <cstring>
#include <string>

#include "platform/error.h"
#include "registry_keys.h"
#include "scheduler.h"
#include "sim/machine.h"
#include "text.h"

using plat::detail::noteCall;

namespace {

// The described value of a key (path upper-cased), or null.
const sim::RegistryValue* findValue(const sim::Machine& machine, const std::u16string& path,
                                    const std::u16string& name) {
    for (const sim::RegistryKey& key : machine.registry.localMachine) {
        if (plat::detail::upper(plat::detail::utf8ToUtf16(key.path)) != path) {
            continue;
        }
        for (const sim::RegistryValue& value : key.values) {
            if (plat::detail::equalsIgnoringCase(plat::detail::utf8ToUtf16(value.name), name)) {
                return &value;
            }
        }
    }
    return nullptr;
}

// The value's data as the ANSI calls give it.
std::string ansiData(const sim::RegistryValue& value) {
    std::string data;
    for (const std::string& text : value.texts) {
        data += plat::detail::utf16ToAnsi(plat::detail::utf8ToUtf16(text));
        data += '\0';
    }
    if (value.type == REG_MULTI_SZ) {
        data += '\0';
    }
    return data;
}

} // namespace

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    noteCall(__func__);
    std::u16string path;
    REGSAM access = 0;
    if (!plat::detail::openRegistryKey(key, &path, &access)) {
        return ERROR_INVALID_HANDLE;
    }
    if ((access & KEY_QUERY_VALUE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (data != nullptr && dataSize == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const auto machine = sim::currentMachine();
    const std::u16string name = plat::detail::ansiToUtf16(valueName != nullptr ? valueName : "");
    const sim::RegistryValue* value = findValue(*machine, path, name);
    if (value == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    const std::string bytes = ansiData(*value);
    if (type != nullptr) {
        *type = value->type;
    }
    if (dataSize == nullptr) {
        return ERROR_SUCCESS;
    }
    const DWORD needed = static_cast<DWORD>(bytes.size());
    if (data == nullptr) {
        *dataSize = needed;
        return ERROR_SUCCESS;
    }
    if (*dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    *dataSize = needed;
    return ERROR_SUCCESS;
}
