/*
 * Builds temporary file names out of a directory, at most three prefix characters, a hexadecimal
 * number and ".TMP", in the manner of GetTempFileNameW. With a nonzero unique value the name is
 * only formatted and no file is touched. With zero, numbers are tried from a start taken from the
 * tick count, and the first name CreateFileW can create new is kept on disk as an empty file.
 * Errors go through SetLastError.
 */
#include "platform/temp_file.h"

#include <string>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/sync.h"
#include "scheduler.h"

using plat::detail::noteCall;

namespace {

// Upper-case hex digits with no leading zeros, built from the lowest digit up. The do-while makes
// 0 give "0", and 0x1A gives "1A".
std::u16string hex(UINT value) {
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string text;
    do {
        text.insert(text.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

} // namespace

UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR buffer) {
    noteCall(__func__);
    if (path == nullptr || buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    std::u16string stem = path;
    if (!stem.empty() && stem.back() != u'\\') {
        stem += u'\\';
    }
    // A null or shorter prefix simply adds fewer characters.
    for (size_t i = 0; prefix != nullptr && i < 3 && prefix[i] != 0; ++i) {
        stem += prefix[i];
    }
    const auto nameFor = [&](UINT number) { return stem + hex(number & 0xFFFFu) + u".TMP"; };
    const auto copyName = [&](const std::u16string& name) {
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return false;
        }
        std::copy(name.begin(), name.end(), buffer);
        buffer[name.size()] = 0;
        return true;
    };
    // When even the longest, four-digit name would reach MAX_PATH, no file is tried and only the
    // name for unique is copied out.
    if (unique != 0 || nameFor(0xFFFFu).size() >= MAX_PATH) {
        return copyName(nameFor(unique)) ? (unique & 0xFFFFu) : 0;
    }
    const UINT start = static_cast<UINT>(GetTickCount()) & 0xFFFFu;
    for (UINT step = 0; step < 0xFFFFu; ++step) {
        // Maps any start into 1..0xFFFF and never 0. For example, start 0xFFFF at step 0 gives
        // 0xFFFF % 0xFFFF + 1 = 1, and the loop visits each of the 0xFFFF numbers once.
        const UINT number = (start + step) % 0xFFFFu + 1;
        const std::u16string name = nameFor(number);
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return copyName(name) ? number : 0;
        }
        // Only a name collision moves on to the next number; any other failure returns 0 with
        // CreateFileW's error.
        if (GetLastError() != ERROR_FILE_EXISTS) {
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}
