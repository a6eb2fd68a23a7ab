/*
 * Finds an unused name in an existing directory by appending the whole prefix and then decimal
 * numbers 1, 2, 3 and so on. The first name for which GetFileAttributesW fails is returned in
 * malloc'd memory that the caller frees. Failures are reported through errno, not the last error,
 * and no file is created.
 */
#include "platform/temp_names.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/error.h"
#include "scheduler.h"
#include "platform/file.h"

using plat::detail::noteCall;

WCHAR* _wtempnam(const WCHAR* dir, const WCHAR* prefix) {
    noteCall(__func__);
    const DWORD attributes = dir == nullptr ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(dir);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        errno = ENOENT;
        return nullptr;
    }
    std::u16string stem = dir;
    if (!stem.empty() && stem.back() != u'\\') {
        stem += u'\\';
    }
    if (prefix != nullptr) {
        stem += prefix;
    }
    // The loop ends only when the unsigned counter wraps to 0. Digits are built from the lowest
    // up, so 12 gives "12".
    for (unsigned number = 1; number != 0; ++number) {
        const std::u16string name = stem + std::u16string(u"") + [number] {
            std::u16string digits;
            for (unsigned n = number; n != 0; n /= 10) {
                digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
            }
            return digits;
        }();
        if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) {
            continue;
        }
        // One extra WCHAR holds the terminating zero written below.
        auto* result = static_cast<WCHAR*>(std::malloc((name.size() + 1) * sizeof(WCHAR)));
        if (result == nullptr) {
            errno = ENOMEM;
            return nullptr;
        }
        name.copy(result, name.size());
        result[name.size()] = u'\0';
        return result;
    }
    errno = EEXIST;
    return nullptr;
}
