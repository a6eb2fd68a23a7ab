#include "Source/basecomp/ShiftJisEncoding.h"

#include <iconv.h>

#include <array>
#include <cstdint>

namespace {

// Byte map entries as Expat reads them: a character, -1 for a byte that
// never occurs, -2 for the first byte of a two-byte sequence. 0 stands for
// the byte value itself.
constexpr std::array<int32_t, 256> makeShiftJisTable()
{
    std::array<int32_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        if (byte <= 0x08 || (byte >= 0x10 && byte <= 0x1F) || byte == 0xFF) {
            table[byte] = -1;
        } else if ((byte >= 0x80 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFE)) {
            table[byte] = -2;
        } else if (byte >= 0xA0 && byte <= 0xDF) {
            table[byte] = byte + 0xFEC0;  // half-width katakana U+FF60 to U+FF9F
        } else {
            table[byte] = 0;
        }
    }
    return table;
}

constexpr std::array<int32_t, 256> kShiftJisTable = makeShiftJisTable();

bool isShiftJisName(const XML_Char* name)
{
    static constexpr char kName[] = "SHIFT_JIS";
    size_t i = 0;
    for (; kName[i] != '\0'; ++i) {
        XML_Char c = name[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<XML_Char>(c - 'a' + 'A');
        }
        if (c != static_cast<XML_Char>(kName[i])) {
            return false;
        }
    }
    return name[i] == 0;
}

// The character of one two-byte sequence, or -1 when it is not one.
int ConvertShiftJis(void*, const char* bytes)
{
    iconv_t converter = iconv_open("UTF-16LE", "SHIFT_JIS");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return -1;
    }
    char in[3] = {bytes[0], bytes[1], 0};
    unsigned char out[4] = {};
    char* inPointer = in;
    size_t inLeft = 2;
    char* outPointer = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof(out);
    const size_t converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    if (converted == static_cast<size_t>(-1) || inLeft != 0 || outLeft > sizeof(out) - 2) {
        return -1;
    }
    return out[0] | (out[1] << 8);
}

} // namespace

int OnUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
{
    if (name == nullptr || !isShiftJisName(name)) {
        return 0;
    }
    for (int byte = 0; byte < 256; ++byte) {
        info->map[byte] = kShiftJisTable[byte] == 0 ? byte : kShiftJisTable[byte];
    }
    info->data = nullptr;
    info->convert = ConvertShiftJis;
    info->release = nullptr;
    return 1;
}
