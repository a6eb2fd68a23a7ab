/*
 * A UTF-16 standard string paired with a scratch array. OpenBuffer copies the text into a new
 * array of a chosen capacity, and CloseBuffer takes the filled text back and frees the array, so
 * callers use the two as a pair around a fill. ToUpper and ToLower use the same pair to convert in
 * place. Character tests and case mapping use the run-time wide-character functions.
 */
#include "Source/basecomp/Str.h"

#include <algorithm>
#include <cwctype>

namespace {

bool isSpace(char16_t c)
{
    return std::iswspace(static_cast<wint_t>(c)) != 0;
}

char16_t lowerChar(char16_t c)
{
    return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
}

char16_t upperChar(char16_t c)
{
    return static_cast<char16_t>(std::towupper(static_cast<wint_t>(c)));
}

std::u16string lowered(std::u16string_view text)
{
    std::u16string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lowerChar);
    return result;
}

} // namespace

// Casting to the base picks the string's own copy, so buffer_ and capacity_ keep their empty
// defaults.
CStr::CStr(const CStr& other) : std::u16string(static_cast<const std::u16string&>(other)) {}

CStr::CStr(const WCHAR* text)
{
    if (text != nullptr) {
        assign(text);
    }
}

CStr::~CStr()
{
    freeBuffer();
}

CStr& CStr::operator=(const CStr& other)
{
    if (this != &other) {
        assign(other);
    }
    return *this;
}

CStr& CStr::operator=(const WCHAR* text)
{
    if (text == nullptr) {
        clear();
    } else {
        assign(text);
    }
    return *this;
}

void CStr::freeBuffer()
{
    delete[] buffer_;
    buffer_ = nullptr;
    capacity_ = 0;
}

WCHAR* CStr::OpenBuffer(uint64_t capacity)
{
    // An earlier buffer is dropped unread, so text written into it and never closed is lost.
    freeBuffer();
    if (capacity == 0) {
        capacity = size() + 1;
    }
    buffer_ = new WCHAR[capacity]();
    capacity_ = capacity;
    // One slot is kept for the terminator: with text "hello" and capacity 3, "he" is copied and
    // buffer_[2] is 0.
    const uint64_t kept = std::min<uint64_t>(size(), capacity - 1);
    std::copy_n(data(), kept, buffer_);
    buffer_[kept] = 0;
    return buffer_;
}

CStr& CStr::CloseBuffer(uint64_t count)
{
    if (buffer_ == nullptr) {
        return *this;
    }
    if (count == 0) {
        // With no terminator anywhere in the buffer, assign would read past its end, so the last
        // slot is made one first.
        if (std::find(buffer_, buffer_ + capacity_, u'\0') == buffer_ + capacity_) {
            buffer_[capacity_ - 1] = 0;
        }
        assign(buffer_);
    } else {
        // A count past the buffer's end takes the whole buffer, never more.
        assign(buffer_, std::min(count, capacity_));
    }
    freeBuffer();
    return *this;
}

CStr CStr::Substring(uint64_t position, uint64_t count) const
{
    CStr result;
    // A start at or past the end gives empty text; assign itself cuts count at the end of the
    // text.
    if (position < size()) {
        result.assign(*this, position, count);
    }
    return result;
}

void CStr::TrimTrailingSpace()
{
    size_type end = size();
    while (end > 0 && isSpace((*this)[end - 1])) {
        --end;
    }
    erase(end);
}

void CStr::TrimLeadingSpace()
{
    size_type start = 0;
    while (start < size() && isSpace((*this)[start])) {
        ++start;
    }
    erase(0, start);
}

int CStr::CompareNoCase(const WCHAR* text) const
{
    if (text == nullptr) {
        return 1;
    }
    const WCHAR* own = c_str();
    for (;; ++own, ++text) {
        // The difference is taken before the end test, so the shorter text is handled too: its 0
        // against a nonzero character gives the difference.
        const int difference = static_cast<int>(lowerChar(*own)) - static_cast<int>(lowerChar(*text));
        if (difference != 0 || *own == 0) {
            return difference;
        }
    }
}

int64_t CStr::FindNoCase(const WCHAR* text) const
{
    if (text == nullptr) {
        return -1;
    }
    // Both texts are lowered into copies and searched with the standard find, so the stored text
    // is left untouched.
    const size_type position = lowered(*this).find(lowered(text));
    return position == npos ? -1 : static_cast<int64_t>(position);
}

void CStr::ToUpper()
{
    WCHAR* text = OpenBuffer();
    // With the default capacity, capacity_ - 1 is exactly the text's length, so every character is
    // mapped and the terminator is kept.
    std::transform(text, text + capacity_ - 1, text, upperChar);
    CloseBuffer();
}

void CStr::ToLower()
{
    WCHAR* text = OpenBuffer();
    std::transform(text, text + capacity_ - 1, text, lowerChar);
    CloseBuffer();
}
