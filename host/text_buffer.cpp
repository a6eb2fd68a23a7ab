/*
 * Backs each buffer with one guard unit past its capacity, reads back the text cut at its first
 * terminator, and converts UTF-16 to UTF-8 for printing.
 */
#include "text_buffer.h"

#include "platform/command_line.h"

namespace host {

TextBuffer::TextBuffer(uint32_t capacity) : units_(static_cast<size_t>(capacity) + 1, 0) { units_.back() = kGuard; }

std::u16string TextBuffer::text() const {
    // Reads the capacity units but not the guard; with no terminator, substr keeps them all.
    std::u16string text(units_.data(), capacity());
    return text.substr(0, text.find(u'\0'));
}

std::string toUtf8(const std::u16string& text) {
    if (text.empty()) {
        return std::string();
    }
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

} // namespace host
