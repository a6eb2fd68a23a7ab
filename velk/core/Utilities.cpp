#include "velk/core/Utilities.h"

#include "platform/clock.h"
#include "platform/module.h"

namespace Common {

unsigned char RoundToNearestFive(const unsigned char& value)
{
    switch (value % 5) {
    case 1:
        return static_cast<unsigned char>(value - 1);
    case 2:
        return static_cast<unsigned char>(value - 2);
    case 3:
        return static_cast<unsigned char>(value + 2);
    case 4:
        return static_cast<unsigned char>(value + 1);
    default:
        return value;
    }
}

std::string ExtractDigitsAndDots(const unsigned char* bytes, unsigned short count)
{
    std::string text;
    if (bytes == nullptr) {
        return text;
    }
    for (unsigned short i = 0; i < count; ++i) {
        char c = static_cast<char>(bytes[i]);
        if ((c >= '0' && c <= '9') || c == '.') {
            text.push_back(c);
        }
    }
    return text;
}

void Sleep(unsigned int milliseconds)
{
    ::Sleep(milliseconds);
}

std::string GetExecutablePath()
{
    char path[260] = {};
    GetModuleFileNameA(nullptr, path, sizeof path - 1);
    return path;
}

}  // namespace Common
