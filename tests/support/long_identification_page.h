// A device identification page (VPD 0x83) longer than 255 bytes, as a SAS
// drive with long SCSI name strings sends it: fifteen designation
// descriptors (protocol and code set, PIV, association and type, length,
// designator), page length 0x0108, the drive's one NAA designator past the
// first 157 bytes; a shorter page of more than 157 bytes whose NAA
// designator comes first; and one whose SCSI name string comes first and
// whose NAA designator lies past the first 157 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

namespace identification {

// Code sets, associations and designator types of a designation descriptor.
enum : uint8_t { kBinary = 1, kAscii = 2, kUtf8 = 3 };
enum : uint8_t { kLogicalUnit = 0, kTargetPort = 1, kTargetDevice = 2 };
enum : uint8_t {
    kVendorSpecific = 0, kT10Vendor = 1, kEui64 = 2, kNaa = 3, kRelativePort = 4,
    kPortGroup = 5, kUnitGroup = 6, kMd5 = 7, kScsiName = 8
};
constexpr uint8_t kSas = 6;

inline void Append(std::vector<uint8_t>& page, uint8_t codeSet, uint8_t association, uint8_t type,
                   const std::vector<uint8_t>& designator)
{
    // A port's designators name their protocol, SAS, with PIV set.
    const bool port = association != kLogicalUnit;
    page.push_back(static_cast<uint8_t>((port ? kSas << 4 : 0) | codeSet));
    page.push_back(static_cast<uint8_t>((port ? 0x80 : 0) | (association << 4) | type));
    page.push_back(0);
    page.push_back(static_cast<uint8_t>(designator.size()));
    page.insert(page.end(), designator.begin(), designator.end());
}

inline std::vector<uint8_t> Text(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A SCSI name string: UTF-8, NUL-terminated, NUL-padded to a multiple of four.
inline std::vector<uint8_t> Name(const std::string& text)
{
    std::vector<uint8_t> bytes = Text(text);
    bytes.resize((text.size() / 4 + 1) * 4, 0);
    return bytes;
}

// The bytes of a text of hexadecimal digit pairs.
inline std::vector<uint8_t> Hex(const std::string& digits)
{
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Sets the page length, bytes 2 and 3, to what follows the 4-byte header.
inline void SetPageLength(std::vector<uint8_t>& page)
{
    page[2] = static_cast<uint8_t>((page.size() - 4) >> 8);
    page[3] = static_cast<uint8_t>(page.size() - 4);
}

}  // namespace identification

// The page of a drive whose NAA (and logical unit) name is the 16 hexadecimal
// digits `naa`.
inline std::vector<uint8_t> LongIdentificationPage(const std::string& naa)
{
    using namespace identification;
    const std::vector<uint8_t> naaBytes = Hex(naa);
    std::vector<uint8_t> page = {0x00, 0x83, 0x00, 0x00};
    Append(page, kAscii, kLogicalUnit, kT10Vendor, Text("XQ      XQSIM0600       SASA0001"));
    Append(page, kUtf8, kLogicalUnit, kScsiName, Name("eui.0123456789ABCDEF"));
    Append(page, kBinary, kLogicalUnit, kEui64, {0x00, 0x25, 0x38, 0xA0, 0x00, 0x00, 0x00, 0x01});
    Append(page, kBinary, kLogicalUnit, kMd5, std::vector<uint8_t>(16, 0x5A));
    Append(page, kBinary, kTargetPort, kRelativePort, {0, 0, 0, 1});
    Append(page, kBinary, kTargetPort, kPortGroup, {0, 0, 0, 1});
    Append(page, kBinary, kLogicalUnit, kUnitGroup, {0, 0, 0, 7});
    Append(page, kUtf8, kTargetPort, kScsiName, Name("naa.5000C5000000AAA1"));
    Append(page, kBinary, kTargetPort, kRelativePort, {0, 0, 0, 2});
    Append(page, kUtf8, kTargetDevice, kScsiName, Name("naa.5000C5000000AAA3"));
    Append(page, kBinary, kLogicalUnit, kNaa, naaBytes);
    Append(page, kBinary, kLogicalUnit, kVendorSpecific, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    Append(page, kUtf8, kTargetPort, kScsiName, Name("naa.5000C5000000AAA2"));
    Append(page, kBinary, kTargetPort, kPortGroup, {0, 0, 0, 2});
    // The last designator, after its 4-byte header, fills the page to its length.
    const std::size_t pageEnd = 4 + 0x0108;
    Append(page, kBinary, kLogicalUnit, kVendorSpecific, std::vector<uint8_t>(pageEnd - page.size() - 4, 0xA5));
    SetPageLength(page);
    return page;
}

// A page of 200 bytes whose NAA designator (the hexadecimal digits `naa`, 8
// or 16 bytes) and vendor identification come first; vendor-specific
// designators follow: one that ends at byte 152, inside the first 157 bytes a
// reader asks for, one across byte 157 and one to the page's end. So three
// designators lie wholly inside the first 157 bytes, and five in the page.
inline std::vector<uint8_t> NaaFirstIdentificationPage(const std::string& naa)
{
    using namespace identification;
    std::vector<uint8_t> page = {0x00, 0x83, 0x00, 0x00};
    Append(page, kBinary, kLogicalUnit, kNaa, Hex(naa));
    Append(page, kAscii, kLogicalUnit, kT10Vendor, Text("XQ      XQSIM0600       SASA0001"));
    Append(page, kBinary, kLogicalUnit, kVendorSpecific, std::vector<uint8_t>(152 - page.size() - 4, 0x5A));
    Append(page, kBinary, kLogicalUnit, kVendorSpecific, std::vector<uint8_t>(12, 0x3C));
    Append(page, kBinary, kLogicalUnit, kVendorSpecific, std::vector<uint8_t>(200 - page.size() - 4, 0xA5));
    SetPageLength(page);
    return page;
}

// A page of 168 bytes: the SCSI name string `name` (21 to 23 characters),
// a vendor-specific designator of 120 bytes, then the NAA designator (the
// hexadecimal digits `naa`), which begins at byte 156: the first 157 bytes a
// reader asks for hold the name string whole and the NAA designator not.
inline std::vector<uint8_t> NameFirstIdentificationPage(const std::string& name, const std::string& naa)
{
    using namespace identification;
    std::vector<uint8_t> page = {0x00, 0x83, 0x00, 0x00};
    Append(page, kUtf8, kLogicalUnit, kScsiName, Name(name));
    Append(page, kBinary, kLogicalUnit, kVendorSpecific, std::vector<uint8_t>(120, 0x11));
    Append(page, kBinary, kLogicalUnit, kNaa, Hex(naa));
    SetPageLength(page);
    return page;
}

}  // namespace testsupport
