/*
 * Out-of-line text forms for the numeric AnyTraits, each handing its value to the shared number
 * formatters, plus the decimal text of a pointer's address.
 */
#include "velk/core/Any.h"

#include "velk/core/Conversions.h"

#include <cstdint>
#include <cstdio>

namespace Common {

std::string AnyTraits<unsigned char>::ToString(unsigned char value) { return ByteToString(value); }

std::string AnyTraits<unsigned short>::ToString(unsigned short value) { return UShortToString(value); }

std::string AnyTraits<int>::ToString(int value) { return IntToString(value); }

// Widened to unsigned long long, which prints the same digits.
std::string AnyTraits<unsigned int>::ToString(unsigned int value) { return UInt64ToString(value); }

std::string AnyTraits<unsigned long long>::ToString(unsigned long long value) { return UInt64ToString(value); }

std::string AnyTraits<double>::ToString(double value) { return NumberToString<double>(value); }

std::string PointerToString(const void* pointer) {
    // 24 bytes hold the at most 20 digits of a 64-bit address plus the terminator.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llu",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
    return buffer;
}

}  // namespace Common
