#include "os_common/installer/HostText.h"

#include <algorithm>

namespace Ostrel {

std::string toHostLineEnds(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += '\r';
        }
        out += text[i];
    }
    return out;
}

size_t copyToHostBuffer(const std::u16string& text, WCHAR* buffer, DWORD size)
{
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    const size_t count = std::min<size_t>(text.size(), static_cast<size_t>(size) - 1);
    std::copy_n(text.data(), count, buffer);
    buffer[count] = 0;
    return count;
}

} // namespace Ostrel
