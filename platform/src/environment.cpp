/*
 * Keeps the process environment in the shared machine state as a map keyed by the upper-cased
 * name, so lookups ignore case. Each entry holds the name as first spelled, the UTF-16 value and
 * an ANSI copy of it. The wide and ANSI Windows calls, the CRT putenv and getenv forms and %NAME%
 * expansion all go through the helpers here, and every access to the map holds the machine state's
 * mutex. ANSI input is converted to UTF-16 on the way in and converted back on the way out.
 */
#include "platform/environment.h"

#include <cerrno>

#include "machine_state.h"
#include "platform/error.h"
#include "text.h"

using plat::detail::EnvironmentEntry;
using plat::detail::MachineState;

namespace {

// An empty name or one containing '=' is refused, so SetEnvironmentVariable fails with
// ERROR_INVALID_PARAMETER for it.
bool validName(std::u16string_view name) { return !name.empty() && name.find(u'=') == std::u16string_view::npos; }

// Sets or (value null) removes a variable; lock not held.
bool setVariable(std::u16string_view name, const std::u16string* value) {
    if (!validName(name)) {
        return false;
    }
    MachineState& state = MachineState::instance();
    std::lock_guard<std::mutex> guard(state.mutex());
    auto& environment = state.environment();
    // Upper-casing makes "Path" and "PATH" one entry. A new entry keeps the spelling first given,
    // and later sets in another case change only its value.
    const std::u16string key = plat::detail::upper(name);
    if (value == nullptr) {
        environment.erase(key);
        return true;
    }
    auto it = environment.find(key);
    if (it == environment.end()) {
        it = environment.emplace(key, EnvironmentEntry{std::u16string(name), {}, {}}).first;
    }
    it->second.value = *value;
    // The ANSI copy is stored so plat::getenv can return a pointer into the map instead of
    // converting on each call.
    it->second.ansi = plat::detail::utf16ToAnsi(*value);
    return true;
}

// The value of a variable, or false when undefined.
bool lookup(std::u16string_view name, std::u16string* value) {
    MachineState& state = MachineState::instance();
    std::lock_guard<std::mutex> guard(state.mutex());
    auto& environment = state.environment();
    auto it = environment.find(plat::detail::upper(name));
    if (it == environment.end()) {
        return false;
    }
    *value = it->second.value;
    return true;
}

// Replaces each %NAME% whose name is defined with its value: with FOO=bar, "a%FOO%b" becomes
// "abarb". An undefined name or an empty one ("%%") is copied with both percent signs, and a lone
// '%' with no closing one is copied as text.
std::u16string expand(std::u16string_view source) {
    std::u16string out;
    size_t i = 0;
    while (i < source.size()) {
        if (source[i] == u'%') {
            const size_t close = source.find(u'%', i + 1);
            if (close != std::u16string_view::npos) {
                std::u16string value;
                // An undefined reference's closing '%' is consumed with it and never opens the
                // next reference. "%X%Y%" with X undefined therefore stays "%X%Y%" even when Y is
                // defined.
                if (close > i + 1 && lookup(source.substr(i + 1, close - i - 1), &value)) {
                    out += value;
                    i = close + 1;
                    continue;
                }
                // Not a defined name: the reference stays as it is.
                out += source.substr(i, close - i + 1);
                i = close + 1;
                continue;
            }
        }
        out.push_back(source[i++]);
    }
    return out;
}

} // namespace

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
    std::u16string value;
    if (name == nullptr || !lookup(name, &value)) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);  // tells an empty value from a missing one
    return plat::detail::copyOut(value, buffer, size);
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    std::u16string value;
    if (name == nullptr || !lookup(plat::detail::ansiToUtf16(name), &value)) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return plat::detail::copyOut(plat::detail::utf16ToAnsi(value), buffer, size);
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string text = value != nullptr ? std::u16string(value) : std::u16string();
    if (!setVariable(name, value != nullptr ? &text : nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string text = value != nullptr ? plat::detail::ansiToUtf16(value) : std::u16string();
    if (!setVariable(plat::detail::ansiToUtf16(name), value != nullptr ? &text : nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
    if (source == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string out = expand(source);
    // The result is written only when it fits with its terminator. Either way the return is the
    // length needed including the terminator, for example 6 for "abarb".
    if (destination != nullptr && out.size() + 1 <= size) {
        plat::detail::copyOut(out, destination, size);
    }
    return static_cast<DWORD>(out.size() + 1);
}

DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size) {
    if (source == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Expansion is done in UTF-16, so the size returned counts the characters of the ANSI form
    // after conversion.
    const std::string out = plat::detail::utf16ToAnsi(expand(plat::detail::ansiToUtf16(source)));
    if (destination != nullptr && out.size() + 1 <= size) {
        plat::detail::copyOut(out, destination, size);
    }
    return static_cast<DWORD>(out.size() + 1);
}

const WCHAR* _wgetenv(const WCHAR* name) {
    if (name == nullptr) {
        return nullptr;
    }
    MachineState& state = MachineState::instance();
    std::lock_guard<std::mutex> guard(state.mutex());
    auto& environment = state.environment();
    auto it = environment.find(plat::detail::upper(name));
    // The pointer refers to the string stored in the map and may be invalidated when that variable
    // is next set or removed. The lock covers only the lookup.
    return it == environment.end() ? nullptr : it->second.value.c_str();
}

int _wputenv_s(const WCHAR* name, const WCHAR* value) {
    if (name == nullptr || value == nullptr) {
        return EINVAL;
    }
    const std::u16string text(value);
    // An empty value removes the variable here, while SetEnvironmentVariableW keeps an empty value
    // defined.
    return setVariable(name, text.empty() ? nullptr : &text) ? 0 : EINVAL;
}

int _putenv_s(const char* name, const char* value) {
    if (name == nullptr || value == nullptr) {
        return EINVAL;
    }
    const std::u16string text = plat::detail::ansiToUtf16(value);
    return setVariable(plat::detail::ansiToUtf16(name), text.empty() ? nullptr : &text) ? 0 : EINVAL;
}

namespace plat {

const char* getenv(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    MachineState& state = MachineState::instance();
    std::lock_guard<std::mutex> guard(state.mutex());
    auto& environment = state.environment();
    auto it = environment.find(detail::upper(detail::ansiToUtf16(name)));
    // Returns the stored ANSI copy, so the pointer refers to map storage rather than a temporary.
    return it == environment.end() ? nullptr : it->second.ansi.c_str();
}

} // namespace plat
