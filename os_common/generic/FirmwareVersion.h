#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os_common/exception_handling/PrintableInterface.h"

// A comparable firmware version: the text it was made from and the numeric
// parts parsed from it, most significant first.
class VersionBase : public PrintableInterface {
public:
    ~VersionBase() override = default;

    // The text exactly as given to the constructor.
    std::string toString() const override { return text_; }

    virtual std::vector<uint32_t> parse(const std::string& text) const = 0;

    // Negative, zero or positive as this version is lower than, equal to or
    // higher than the other. Trailing zero parts do not matter (1.2 == 1.2.0).
    virtual int32_t compare(const VersionBase& other) const;

    // The parts weighed in the given base (last part weight 1), reduced
    // modulo 2^32.
    uint32_t weightedValue(uint32_t base) const;

    const std::vector<uint32_t>& getParts() const { return parts_; }

protected:
    explicit VersionBase(std::string text) : text_(std::move(text)) {}

    void setParts(std::vector<uint32_t> parts) { parts_ = std::move(parts); }

private:
    std::vector<uint32_t> parts_;
    std::string text_;
};

// Version whose parts are the decimal digit runs of the text, in order.
class SimpleVersion : public VersionBase {
public:
    explicit SimpleVersion(const std::string& text);

    std::vector<uint32_t> parse(const std::string& text) const override;

protected:
    struct Unparsed {};
    SimpleVersion(const std::string& text, Unparsed) : VersionBase(text) {}
};

// The maker's two-letter short name that leads its drive firmware revisions.
extern const std::string driveVendorPrefix;

// Drive firmware revision: after an optional vendor prefix, every letter is a
// part (A = 10 ... Z = 35), followed by the decimal digit runs.
class XQDriveVersion : public SimpleVersion {
public:
    explicit XQDriveVersion(const std::string& text);

    std::vector<uint32_t> parse(const std::string& text) const override;
};

bool operator==(const VersionBase& left, const VersionBase& right);
bool operator!=(const VersionBase& left, const VersionBase& right);
bool operator<(const VersionBase& left, const VersionBase& right);
bool operator<=(const VersionBase& left, const VersionBase& right);
bool operator>(const VersionBase& left, const VersionBase& right);
bool operator>=(const VersionBase& left, const VersionBase& right);
