#include "velk/operations/write/LeadingDecimalNumber.h"

#include <cctype>
#include <cstdlib>

namespace Operations {

namespace {

std::size_t SkipDigits(const std::string& text, std::size_t at)
{
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
        ++at;
    }
    return at;
}

}  // namespace

float LeadingDecimalNumber(const std::string& text)
{
    std::size_t end = 0;
    if (end < text.size() && (text[end] == '+' || text[end] == '-')) {
        ++end;
    }
    const std::size_t integerStart = end;
    end = SkipDigits(text, end);
    bool digits = end > integerStart;
    if (end < text.size() && text[end] == '.') {
        const std::size_t fractionStart = end + 1;
        const std::size_t fractionEnd = SkipDigits(text, fractionStart);
        if (digits || fractionEnd > fractionStart) {
            digits = true;
            end = fractionEnd;
        }
    }
    if (!digits) {
        return 0.0f;
    }
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
            ++exponent;
        }
        const std::size_t exponentEnd = SkipDigits(text, exponent);
        if (exponentEnd > exponent) {
            end = exponentEnd;
        }
    }
    return std::strtof(text.substr(0, end).c_str(), nullptr);
}

}  // namespace Operations
