/*
 * Converts between UTF-16 and UTF-8 with the system code-page calls, using two passes each time:
 * one to measure the output, one to convert. Null, empty or oversized input gives an empty result.
 */
#include "velk/system/WideText.h"

#include "platform/command_line.h"

#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

namespace Core::SysMod {

std::string WideToUtf8(const WCHAR* text, std::size_t maxCharacters)
{
    if (text == nullptr) {
        return std::string();
    }
    std::size_t length = 0;
    // Counts units up to the first NUL or the bound, whichever comes first.
    while (length < maxCharacters && text[length] != 0) {
        ++length;
    }
    // The conversion call takes an int length, so longer texts are refused rather than truncated.
    if (length == 0 || length > static_cast<std::size_t>(INT_MAX)) {
        return std::string();
    }
    const int wide = static_cast<int>(length);
    // With an explicit length, no terminating NUL is counted or written, so size is exactly the
    // text's byte count.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, wide, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return std::string();
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, wide, out.data(), size, nullptr, nullptr);
    return out;
}

std::string WideToUtf8(const WCHAR* text)
{
    // npos makes the scan rely on the NUL alone.
    return WideToUtf8(text, std::u16string_view::npos);
}

std::string WideBytesToUtf8(const BYTE* bytes, std::size_t size)
{
    if (bytes == nullptr) {
        return std::string();
    }
    // An odd trailing byte is dropped: 7 bytes give 3 units. Fewer than 2 bytes give 0 units, and
    // the result is empty.
    std::vector<WCHAR> text(size / sizeof(WCHAR));
    if (!text.empty()) {
        std::memcpy(text.data(), bytes, text.size() * sizeof(WCHAR));
    }
    return WideToUtf8(text.data(), text.size());
}

std::u16string Utf8ToWide(const std::string& text, std::size_t maxCharacters)
{
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::u16string();
    }
    const int narrow = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), narrow, nullptr, 0);
    if (size <= 0) {
        return std::u16string();
    }
    std::u16string out(static_cast<std::size_t>(size), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), narrow, out.data(), size);
    // The cut is applied to the converted UTF-16 units; npos leaves the text whole.
    if (out.size() > maxCharacters) {
        out.resize(maxCharacters);
    }
    return out;
}

}  // namespace Core::SysMod
