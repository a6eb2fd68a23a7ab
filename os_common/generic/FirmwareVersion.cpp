#include "os_common/generic/FirmwareVersion.h"

#include <algorithm>
#include <cctype>
#include <cmath>

const std::string driveVendorPrefix = "XQ";

namespace {

// Appends the decimal digit runs of the text to the parts, stopping at the
// first run whose value exceeds the limit (that run and the rest are dropped).
void appendDigitRuns(const std::string& text, uint64_t limit, std::vector<uint32_t>& parts)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        uint64_t value = 0;
        bool tooLarge = false;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            if (!tooLarge) {
                value = value * 10 + static_cast<uint64_t>(text[i] - '0');
                tooLarge = value > limit;
            }
        }
        if (tooLarge) {
            return;
        }
        parts.push_back(static_cast<uint32_t>(value));
    }
}

std::vector<uint32_t> paddedTo(const std::vector<uint32_t>& parts, std::size_t length)
{
    std::vector<uint32_t> padded(parts);
    padded.resize(length, 0);
    return padded;
}

} // namespace

int32_t VersionBase::compare(const VersionBase& other) const
{
    // Part by part from the most significant: the sign is right for every
    // input, where the difference of the weighted values may wrap.
    const std::size_t length = std::max(parts_.size(), other.parts_.size());
    const std::vector<uint32_t> mine = paddedTo(parts_, length);
    const std::vector<uint32_t> theirs = paddedTo(other.parts_, length);
    for (std::size_t i = 0; i < length; ++i) {
        if (mine[i] != theirs[i]) {
            return mine[i] < theirs[i] ? -1 : 1;
        }
    }
    return 0;
}

uint32_t VersionBase::weightedValue(uint32_t base) const
{
    uint32_t sum = 0;
    const std::size_t n = parts_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double power = std::pow(static_cast<double>(base), static_cast<double>(n - 1 - i));
        // Truncate to an integer, then keep the low 32 bits (a power beyond
        // the range of a double counts as 0).
        const double reduced = std::isfinite(power) ? std::fmod(std::trunc(power), 4294967296.0) : 0.0;
        const auto weight = static_cast<uint32_t>(reduced);
        sum += parts_[i] * weight;
    }
    return sum;
}

SimpleVersion::SimpleVersion(const std::string& text) : VersionBase(text)
{
    setParts(parse(text));
}

std::vector<uint32_t> SimpleVersion::parse(const std::string& text) const
{
    std::vector<uint32_t> parts;
    appendDigitRuns(text, 4294967295u, parts);
    return parts;
}

XQDriveVersion::XQDriveVersion(const std::string& text) : SimpleVersion(text, Unparsed{})
{
    setParts(parse(text));
}

std::vector<uint32_t> XQDriveVersion::parse(const std::string& text) const
{
    std::string rest = text;
    if (rest.size() > driveVendorPrefix.size() && rest.compare(0, driveVendorPrefix.size(), driveVendorPrefix) == 0) {
        rest.erase(0, driveVendorPrefix.size());
    }
    std::vector<uint32_t> parts;
    std::string numbers;
    for (char c : rest) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalpha(byte)) {
            // A letter is a part of its own and also ends the digit run before it.
            parts.push_back(static_cast<uint32_t>(std::toupper(byte) - 55));
            numbers += ' ';
        } else if (std::isdigit(byte)) {
            numbers += c;
        } else {
            numbers += ' ';
        }
    }
    appendDigitRuns(numbers, 2147483647u, parts);
    return parts;
}

bool operator==(const VersionBase& left, const VersionBase& right) { return left.compare(right) == 0; }
bool operator!=(const VersionBase& left, const VersionBase& right) { return left.compare(right) != 0; }
bool operator<(const VersionBase& left, const VersionBase& right) { return left.compare(right) < 0; }
bool operator<=(const VersionBase& left, const VersionBase& right) { return left.compare(right) <= 0; }
bool operator>(const VersionBase& left, const VersionBase& right) { return left.compare(right) > 0; }
bool operator>=(const VersionBase& left, const VersionBase& right) { return left.compare(right) >= 0; }
