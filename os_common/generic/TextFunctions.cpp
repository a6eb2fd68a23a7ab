/*
 * Provides byte-wise string helpers for trimming, case handling, matching, replacing, splitting
 * and joining, plus number parsing and formatting. Matching works on single bytes through the C
 * character classes. All number text passes through one string stream pair fixed to the classic
 * locale, so results do not change with the process's global locale.
 */
#include "os_common/generic/TextFunctions.h"

#include <algorithm>
#include <cctype>
#include <locale>
#include <sstream>

const std::string openParenthesis = "(";
const std::string closeParenthesis = ")";

namespace {

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

char upperOf(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

char lowerOf(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

template <typename T>
T readNumber(const std::string& text, bool hexadecimal)
{
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    if (hexadecimal) {
        stream >> std::hex;
    }
    T value{};
    stream >> value;
    // A failed read yields a zero value instead of whatever the stream stored. This covers both
    // text with no number and a value that does not fit.
    return stream.fail() ? T{} : value;
}

template <typename T>
std::string writeNumber(T value)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}

} // namespace

std::string trimLeft(const std::string& text)
{
    auto first = std::find_if_not(text.begin(), text.end(), isSpace);
    return std::string(first, text.end());
}

std::string trimRight(const std::string& text)
{
    auto last = std::find_if_not(text.rbegin(), text.rend(), isSpace);
    // base() of the reverse iterator points just past the last non-space byte. For all-space text
    // it equals begin, so the result is empty.
    return std::string(text.begin(), last.base());
}

std::string trim(const std::string& text)
{
    return trimLeft(trimRight(text));
}

std::string toUpper(const std::string& text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), upperOf);
    return result;
}

bool startsWith(const std::string& text, const std::string& prefix, bool caseSensitive)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char t = text[i];
        const char p = prefix[i];
        // Without caseSensitive, the text's byte only has to equal one of the two case forms of
        // the prefix byte.
        if (caseSensitive ? t != p : (t != lowerOf(p) && t != upperOf(p))) {
            return false;
        }
    }
    return true;
}

bool endsWith(const std::string& text, const std::string& suffix, bool caseSensitive)
{
    // Reversing both strings turns the suffix test into a prefix test, at the cost of two copies.
    return startsWith(std::string(text.rbegin(), text.rend()), std::string(suffix.rbegin(), suffix.rend()),
                      caseSensitive);
}

bool containsText(const std::string& text, const std::string& needle, bool caseSensitive)
{
    if (caseSensitive) {
        return text.find(needle) != std::string::npos;
    }
    return toUpper(text).find(toUpper(needle)) != std::string::npos;
}

void replaceAll(std::string* text, const std::string& pattern, const std::string& replacement)
{
    if (text == nullptr || pattern.empty()) {
        return;
    }
    std::size_t match = text->find(pattern);
    if (match == std::string::npos) {
        return;
    }
    // Built in one pass: replacing in place would move the rest of the text
    // at every match.
    std::string result;
    result.reserve(text->size());
    std::size_t copied = 0;
    while (match != std::string::npos) {
        result.append(*text, copied, match - copied);
        result += replacement;
        // Searching resumes after the whole match, so matches never overlap. For example, "aaa"
        // with pattern "aa" is replaced once.
        copied = match + pattern.size();
        match = text->find(pattern, copied);
    }
    result.append(*text, copied, std::string::npos);
    text->swap(result);
}

std::string replaceAll(const std::string& text, const std::string& pattern, const std::string& replacement)
{
    std::string result(text);
    replaceAll(&result, pattern, replacement);
    return result;
}

std::vector<std::string> splitString(const std::string& text, const std::string& delimiter, bool keepEmpty)
{
    std::vector<std::string> fields;
    std::size_t current = 0;
    if (!delimiter.empty()) {
        std::size_t found;
        while ((found = text.find(delimiter, current)) != std::string::npos) {
            if (keepEmpty || found > current) {
                fields.push_back(text.substr(current, found - current));
            }
            // Steps one byte past the delimiter's position, which fits the one-character delimiter
            // the splitter expects.
            current = found + 1;
            // A trailing delimiter would otherwise lose its final empty field, because the tail
            // check below skips an empty tail. For example, "a,b," with keepEmpty gives "a", "b"
            // and "".
            if (keepEmpty && current == text.size()) {
                fields.emplace_back();
            }
        }
    }
    // Adds whatever follows the last delimiter. When the delimiter is empty or absent, this is the
    // whole text.
    if (current < text.size()) {
        fields.push_back(text.substr(current));
    }
    return fields;
}

std::string joinStrings(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) {
            result += separator;
        }
        result += parts[i];
    }
    return result;
}

std::string joinWithBackslash(const std::vector<std::string>& parts)
{
    return joinStrings(parts, "\\");
}

int32_t stringToInt(const std::string& text, int base)
{
    // Only base 16 changes how the text is read; every other base reads decimal.
    return readNumber<int32_t>(text, base == 16);
}

uint32_t stringToUnsigned(const std::string& text)
{
    // The stream would read a minus sign and wrap the value around; a negative
    // text is not an unsigned number.
    const std::string digits = trimLeft(text);
    if (!digits.empty() && digits.front() == '-') {
        return 0;
    }
    // The original text is passed on, since the stream skips leading white space itself.
    return readNumber<uint32_t>(text, false);
}

double stringToDouble(const std::string& text)
{
    return readNumber<double>(text, false);
}

// Formatting in the classic locale gives plain digits with no grouping separators.
std::string intToString(int32_t value) { return writeNumber(value); }
std::string uintToString(uint32_t value) { return writeNumber(value); }
std::string uint64ToString(uint64_t value) { return writeNumber(value); }
