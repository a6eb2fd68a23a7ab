#include "velk/core/TextCrc.h"

#include <zlib.h>

namespace Common {

uint32_t TextCrc32(const std::string& text) {
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

std::string TextCrc32Decimal(const std::string& text) { return std::to_string(TextCrc32(text)); }

}  // namespace Common
