// A text buffer the host hands to the component: `capacity` UTF-16 units
// followed by one guard unit that the component must leave untouched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace host {

class TextBuffer {
public:
    explicit TextBuffer(uint32_t capacity);

    WCHAR* data() { return units_.data(); }
    uint32_t capacity() const { return static_cast<uint32_t>(units_.size() - 1); }
    // The text up to its terminator (or the whole capacity without one).
    std::u16string text() const;
    bool guardIntact() const { return units_.back() == kGuard; }

private:
    static constexpr WCHAR kGuard = 0xFDFD;
    std::vector<WCHAR> units_;
};

// UTF-16 text as UTF-8 for printing.
std::string toUtf8(const std::u16string& text);

} // namespace host
