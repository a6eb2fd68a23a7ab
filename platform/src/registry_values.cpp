/*
 * Implements the value calls: ANSI and wide queries, wide set and wide delete, all working on
 * RegistryStore. Text values are stored as lists of UTF-16 strings. On a query, valueBytes turns
 * such a list back into the zero-terminated byte layout the caller expects. On a set, textsOf
 * parses the caller's wide bytes into the list. Each call resolves its handle with this file's
 * keyPath, which passes when any bit of the needed access is granted.
 */
#include "platform/registry_values.h"

#include <cstring>
#include <string>

#include "platform/error.h"
#include "registry_keys.h"
#include "registry_store.h"
#include "scheduler.h"
#include "text.h"

using plat::detail::noteCall;
using plat::detail::StoredValue;

namespace {

bool isText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The value's data as the ANSI or the wide calls give it: texts each with
// their zero, a list ending with one more zero; other types as stored.
std::string valueBytes(const StoredValue& value, bool wide) {
    // Non-text types come back byte for byte, whether the call is ANSI or wide.
    if (!isText(value.type)) {
        return std::string(value.bytes.begin(), value.bytes.end());
    }
    std::u16string joined;
    for (const std::u16string& text : value.texts) {
        joined += text;
        // Each text is followed by its zero, and REG_MULTI_SZ gets one extra zero. For example,
        // texts "a" and "b" give a\0b\0\0, which is five characters or ten bytes in the wide form.
        joined += u'\0';
    }
    if (value.type == REG_MULTI_SZ) {
        joined += u'\0';
    }
    if (!wide) {
        // The ANSI form converts the whole joined string, zeros included, so its size is measured
        // in ANSI bytes.
        return plat::detail::utf16ToAnsi(joined);
    }
    return std::string(reinterpret_cast<const char*>(joined.data()), joined.size() * sizeof(char16_t));
}

// The key an open handle names, checked for the access the call needs.
LSTATUS keyPath(HKEY key, REGSAM needed, std::u16string* path) {
    REGSAM access = 0;
    if (!plat::detail::openRegistryKey(key, path, &access)) {
        return ERROR_INVALID_HANDLE;
    }
    // Passes when at least one bit of needed is granted.
    return (access & needed) == 0 ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

LSTATUS queryValue(HKEY key, const std::u16string& name, bool wide, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    std::u16string path;
    const LSTATUS status = keyPath(key, KEY_QUERY_VALUE, &path);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // Data with no size to bound it is refused before the value is looked up.
    if (data != nullptr && dataSize == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    StoredValue value;
    if (!plat::detail::RegistryStore::instance().value(path, name, &value)) {
        return ERROR_FILE_NOT_FOUND;
    }
    const std::string bytes = valueBytes(value, wide);
    // The type is reported even when the buffer then turns out to be too small.
    if (type != nullptr) {
        *type = value.type;
    }
    // With no size pointer, only the type (if asked for) is returned.
    if (dataSize == nullptr) {
        return ERROR_SUCCESS;
    }
    const DWORD needed = static_cast<DWORD>(bytes.size());
    // Null data is a size query: it succeeds and reports the byte count needed.
    if (data == nullptr) {
        *dataSize = needed;
        return ERROR_SUCCESS;
    }
    // When the buffer is too small, nothing is copied and *dataSize tells the caller how much to
    // supply.
    if (*dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    *dataSize = needed;
    return ERROR_SUCCESS;
}

// The texts of wide text data: up to each zero, a list up to its empty text.
std::vector<std::u16string> textsOf(DWORD type, const BYTE* data, DWORD size) {
    // An odd trailing byte is dropped by the integer division; a size of 7 gives three characters.
    std::u16string all(size / sizeof(char16_t), u'\0');
    if (!all.empty()) {
        std::memcpy(all.data(), data, all.size() * sizeof(char16_t));
    }
    std::vector<std::u16string> texts;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find(u'\0', start);
        if (end == std::u16string::npos) {
            end = all.size();
        }
        // An empty text ends a list, so the data "a\0\0b\0" gives only "a".
        if (end == start && type == REG_MULTI_SZ) {
            break;
        }
        texts.push_back(all.substr(start, end - start));
        // REG_SZ and REG_EXPAND_SZ keep only the first text, which ends at its zero or at the end
        // of the data if it has none.
        if (type != REG_MULTI_SZ) {
            break;
        }
        start = end + 1;
    }
    // Empty single-text data still yields one empty text, so a later query returns a lone zero; an
    // empty list stays empty.
    if (texts.empty() && type != REG_MULTI_SZ) {
        texts.emplace_back();
    }
    return texts;
}

std::u16string wide(LPCWSTR text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

} // namespace

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    noteCall(__func__);
    // A null name is read as the empty name.
    return queryValue(key, plat::detail::ansiToUtf16(valueName != nullptr ? valueName : ""), false, type, data,
                      dataSize);
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    noteCall(__func__);
    return queryValue(key, wide(valueName), true, type, data, dataSize);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    noteCall(__func__);
    std::u16string path;
    const LSTATUS status = keyPath(key, KEY_SET_VALUE, &path);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // Null data is accepted only with size zero, which stores an empty value.
    if (data == nullptr && size != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    StoredValue value{wide(valueName), type, {}, {}};
    if (isText(type)) {
        value.texts = textsOf(type, data, size);
    } else if (size != 0) {
        value.bytes.assign(data, data + size);
    }
    // ERROR_FILE_NOT_FOUND means the key left the store after its handle was opened.
    return plat::detail::RegistryStore::instance().setValue(path, std::move(value)) ? ERROR_SUCCESS
                                                                                      : ERROR_FILE_NOT_FOUND;
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    noteCall(__func__);
    std::u16string path;
    const LSTATUS status = keyPath(key, KEY_SET_VALUE, &path);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return plat::detail::RegistryStore::instance().removeValue(path, wide(valueName)) ? ERROR_SUCCESS
                                                                                        : ERROR_FILE_NOT_FOUND;
}
