/*
 * Lists the section names of an INI-style file as a run of null-terminated names ending in an
 * extra null. Any line whose first non-blank character is '[' and that has a later ']' contributes
 * the text in between, untrimmed. A missing or unreadable file gives an empty list. A list that
 * does not fit is cut, and the return value is then size - 2.
 */
#include "platform/profile.h"

#include <string>

#include "platform/error.h"
#include "scheduler.h"
#include "text_file.h"

using plat::detail::noteCall;

DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName) {
    noteCall(__func__);
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    std::u16string text;
    std::u16string list;
    if (fileName != nullptr && plat::detail::readTextFile(fileName, &text)) {
        size_t position = 0;
        while (position < text.size()) {
            size_t end = text.find(u'\n', position);
            if (end == std::u16string::npos) {
                end = text.size();
            }
            const std::u16string line = text.substr(position, end - position);
            position = end + 1;
            const size_t open = line.find_first_not_of(u" \t");
            if (open == std::u16string::npos || line[open] != u'[') {
                continue;
            }
            const size_t close = line.find(u']', open);
            if (close != std::u16string::npos) {
                list += line.substr(open + 1, close - open - 1);
                list += u'\0';
            }
        }
    }
    // Sections "A" and "B" give "A\0B\0", 4 chars. That fits with size 5 or more, and 4 is
    // returned. An empty list writes one null and returns 0.
    if (list.size() + 1 <= size) {
        list.copy(buffer, list.size());
        buffer[list.size()] = u'\0';
        return static_cast<DWORD>(list.empty() ? 0 : list.size());
    }
    // Size 1 holds only a single terminator.
    if (size < 2) {
        buffer[0] = u'\0';
        return 0;
    }
    // Size 4 with "A\0B\0" copies "A\0" and then two nulls, returning 2. The cut may fall inside a
    // name.
    list.copy(buffer, size - 2);
    buffer[size - 2] = u'\0';
    buffer[size - 1] = u'\0';
    return size - 2;
}
