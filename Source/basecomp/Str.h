#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

// The wide string of the component base. Its text is the standard string it
// derives from; beside it, it can hand out a writable scratch buffer for calls
// that fill a caller's buffer, and take the filled text back from it.
// Case conversion and case-insensitive comparison follow the run-time
// library's current locale.
class CStr : public std::u16string {
public:
    CStr() = default;
    // Copies the text only, never the scratch buffer.
    CStr(const CStr& other);
    // A null text gives empty text.
    CStr(const WCHAR* text);
    virtual ~CStr();

    // Replace the text only; an open scratch buffer stays open.
    CStr& operator=(const CStr& other);
    CStr& operator=(const WCHAR* text);

    // Frees any earlier scratch buffer and opens one of the given capacity in
    // characters (0: the length of the text + 1) holding the text, cut to
    // capacity - 1 characters and terminated.
    WCHAR* OpenBuffer(uint64_t capacity = 0);
    // Takes the first count characters of the scratch buffer as the text
    // (0: up to its terminator, the last slot made one when the buffer holds
    // none) and frees the buffer. Without an open buffer the text stays.
    CStr& CloseBuffer(uint64_t count = 0);

    const WCHAR* Text() const { return c_str(); }
    uint64_t Length() const { return size(); }
    // At most count characters from the position; empty past the end.
    CStr Substring(uint64_t position, uint64_t count) const;

    void TrimTrailingSpace();
    void TrimLeadingSpace();
    // Negative, 0 or positive like a case-insensitive comparison of the
    // texts; a null text gives 1.
    int CompareNoCase(const WCHAR* text) const;
    // First position of the text ignoring case, or -1.
    int64_t FindNoCase(const WCHAR* text) const;
    void ToUpper();
    void ToLower();

    uint64_t BufferCapacity() const { return capacity_; }

private:
    void freeBuffer();

    WCHAR* buffer_ = nullptr;
    uint64_t capacity_ = 0;
};
