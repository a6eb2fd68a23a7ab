/*
 * Exercises the device address text: 28 fields joined by CR LF pairs, and the helpers that read
 * one field or part of one. Parse and format are checked to round-trip, and every single-field
 * reader is checked against the full parse. The other tests build addresses holding only the
 * fields they need through makeAddress. They then check how identity, device number, kind code,
 * logical number, protocol address parts, expander detection and SCSI triples are derived from
 * them.
 */
#include "velk/system/DeviceAddress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

namespace {

using namespace Core::SysMod;

// An address text with the given fields set and every other field empty.
std::string makeAddress(std::initializer_list<std::pair<DeviceAddressField, std::string>> set)
{
    DeviceAddress fields;
    for (const auto& [index, text] : set) {
        fields[index] = text;
    }
    return FormatDeviceAddress(fields);
}

// Writes exactly eight bytes as 16 upper-case hex digits, high nibble first, so 0x5A gives "5A".
std::string hex(const uint8_t* bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 8; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// Each field read on its own is the field the whole parse gives.
void expectEachFieldReadAlone(const std::string& text, const DeviceAddress& parsed)
{
    // Walks every field index, so any field where a single read and the full parse disagree is
    // reported with its index.
    for (std::size_t i = 0; i < DeviceAddressFieldCount; ++i) {
        EXPECT_EQ(GetAddressField(text, static_cast<DeviceAddressField>(i)), parsed[i]) << text << " field " << i;
    }
}

TEST(DeviceAddressTest, ParseSplitsAtEachLineBreakPair)
{
    struct Case {
        std::string text;
        std::initializer_list<std::pair<std::size_t, std::string>> nonEmpty;
    };
    // Only the two-character pair CR LF splits: a lone "\n" or "\r" stays in its field, so
    // "a\nb\rc\r\n\n\r" gives "a\nb\rc" and "\n\r", and empty text leaves every field empty.
    const Case cases[] = {
        {"", {}},
        {"a\r\nb\r\nc", {{0, "a"}, {1, "b"}, {2, "c"}}},
        {"\r\n\r\n", {}},
        {"a\r\n\r\nc", {{0, "a"}, {2, "c"}}},
        {"a\nb\rc\r\n\n\r", {{0, "a\nb\rc"}, {1, "\n\r"}}},
        {"\r\n\r\n\r\nBASE", {{3, "BASE"}}},
    };
    for (const Case& c : cases) {
        DeviceAddress fields;
        // The "stale" fill shows that parsing overwrites every field, including those the text
        // never reaches.
        fields.fill("stale");
        ParseDeviceAddress(c.text, fields);
        DeviceAddress expected;
        for (const auto& [index, text] : c.nonEmpty) {
            expected[index] = text;
        }
        EXPECT_EQ(fields, expected) << c.text;
        expectEachFieldReadAlone(c.text, fields);
    }

    // What lies past the 27th separator stays in the last field.
    std::string over28 = "0";
    DeviceAddress expected;
    expected[0] = "0";
    // Builds "0" through "29" joined by 29 separators; fields 0 to 26 take one number each, and
    // field 27 keeps "27\r\n28\r\n29" with its separators.
    for (int i = 1; i < 30; ++i) {
        over28 += "\r\n" + std::to_string(i);
    }
    for (std::size_t i = 1; i < 27; ++i) {
        expected[i] = std::to_string(i);
    }
    expected[27] = "27\r\n28\r\n29";
    DeviceAddress fields;
    ParseDeviceAddress(over28, fields);
    EXPECT_EQ(fields, expected);
    // Format writes field 27 as it is, so its inner separators restore the original text exactly.
    EXPECT_EQ(FormatDeviceAddress(fields), over28);
    expectEachFieldReadAlone(over28, fields);
}

TEST(DeviceAddressTest, FormatAlwaysWritesTwentySevenSeparatorsAndRoundTrips)
{
    DeviceAddress empty;
    std::string text = FormatDeviceAddress(empty);
    std::string separators;
    // An all-empty address is just the 27 separators, 54 characters.
    for (int i = 0; i < 27; ++i) {
        separators += "\r\n";
    }
    EXPECT_EQ(text, separators);

    DeviceAddress fields;
    fields[FieldPciIds] = "103C3239";
    fields[FieldBaseId] = "PCI\\VEN_103C&DEV_3239\\4&1A2B3C4D&0&0020";
    fields[FieldNodePath] = "\\\\.\\Scsi2:";
    fields[FieldStatus] = "FAILED:NO_RESPONSE";
    fields[FieldProtocol] = "0";
    fields[FieldProtocolAddress] = "CISS:0000000000000000";
    fields[FieldIdeChannel] = "Channel 1";
    text = FormatDeviceAddress(fields);
    DeviceAddress parsed;
    ParseDeviceAddress(text, parsed);
    EXPECT_EQ(parsed, fields);
    EXPECT_EQ(FormatDeviceAddress(parsed), text);
    // The 11 characters "\r\nChannel 1" end the text, so the last field follows the 27th separator
    // with nothing after it.
    EXPECT_EQ(text.rfind("\r\nChannel 1"), text.size() - 11) << "field 27 comes last";
}

TEST(DeviceAddressTest, SameDeviceComparesBaseIdAndProtocolAddressOnly)
{
    const std::string drive = makeAddress({{FieldBaseId, "PCI\\CTRL0"},
                                           {FieldStatus, "OK"},
                                           {FieldProtocolAddress, "CISS:0000004000000000"},
                                           {FieldLocation, "Slot 1"}});
    struct Case {
        std::string other;
        bool same;
    };
    // Status, location, description and device number differ freely while the result stays true; a
    // change in the protocol address or base id makes it false, and so does the lower-case base
    // id, so case matters.
    const Case cases[] = {
        {drive, true},
        {makeAddress({{FieldBaseId, "PCI\\CTRL0"}, {FieldStatus, "FAILED"}, {FieldProtocolAddress, "CISS:0000004000000000"},
                      {FieldLocation, "Slot 1"}}),
         true},
        {makeAddress({{FieldBaseId, "PCI\\CTRL0"}, {FieldProtocolAddress, "CISS:0000004000000000"},
                      {FieldDescription, "another text"}, {FieldDeviceNumber, "9"}}),
         true},
        {makeAddress({{FieldBaseId, "PCI\\CTRL0"}, {FieldStatus, "OK"}, {FieldProtocolAddress, "CISS:0000004100000000"},
                      {FieldLocation, "Slot 1"}}),
         false},
        {makeAddress({{FieldBaseId, "PCI\\CTRL1"}, {FieldStatus, "OK"}, {FieldProtocolAddress, "CISS:0000004000000000"},
                      {FieldLocation, "Slot 1"}}),
         false},
        {makeAddress({{FieldBaseId, "pci\\ctrl0"}, {FieldProtocolAddress, "CISS:0000004000000000"}}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSameDevice(drive, c.other), c.same) << c.other;
        // Each case is checked in both orders, so the comparison must be symmetric.
        EXPECT_EQ(IsSameDevice(c.other, drive), c.same) << c.other;
    }
    // Two empty texts count as the same device.
    EXPECT_TRUE(IsSameDevice("", ""));
    EXPECT_EQ(GetAddressField3(drive), "PCI\\CTRL0");
}

TEST(DeviceAddressTest, DeviceNumberAndKindCode)
{
    // Leading blanks and a plus sign are accepted and trailing text is ignored; the value is kept
    // in 16 bits, so 65537 becomes 1 and -1 becomes 65535, and text with no digits gives 0.
    const std::pair<std::string, uint16_t> numbers[] = {
        {"", 0}, {"17", 17}, {" +42x", 42}, {"65537", 1}, {"-1", 65535}, {"abc", 0},
    };
    for (const auto& [text, expected] : numbers) {
        EXPECT_EQ(GetDeviceNumber(makeAddress({{FieldDeviceNumber, text}})), expected) << text;
    }
    // Only exact upper-case names give their own code; other case, a trailing blank, empty text
    // and ARRAY_CONTROLLER all give 8.
    const std::pair<std::string, uint8_t> kinds[] = {
        {"PHYSICAL_DRIVE", 0}, {"TAPE_DRIVE", 1},       {"EXPANDER", 5},  {"SEP", 6},
        {"Sep", 8},            {"ARRAY_CONTROLLER", 8}, {"", 8},          {"SEP ", 8},
    };
    for (const auto& [text, expected] : kinds) {
        EXPECT_EQ(GetDeviceKindCode(makeAddress({{FieldKind, text}})), expected) << text;
    }
}

TEST(DeviceAddressTest, LogicalDeviceNumberOfCissAddresses)
{
    struct Case {
        std::string protocolAddress;
        std::string kind;
        uint8_t expected;
    };
    // On the same CISS bytes the two logical-device kinds give 3 and any other kind, including
    // empty, gives 4, so the kind picks what is read; "CISS:0102" gives 0 while "CISS:010203C4"
    // still gives 4, and other protocols and empty text give 0.
    const Case cases[] = {
        {"CISS:0000000000000000", "LOCAL_LOGICAL_DEVICE", 0},
        {"CISS:0102034405060708", "LOCAL_LOGICAL_DEVICE", 3},
        {"CISS:0102034405060708", "EXTERNAL_LOGICAL_DEVICE", 3},
        {"CISS:0102034405060708", "PHYSICAL_DRIVE", 4},
        {"CISS:0102034405060708", "", 4},
        {"CISS:010203C4", "LOCAL_LOGICAL_DRIVE", 4},
        {"CISS:0102", "PHYSICAL_DRIVE", 0},
        {"CISS:", "PHYSICAL_DRIVE", 0},
        {"BMIC:5", "LOCAL_LOGICAL_DRIVE", 0},
        {"CSMI:1:0102034405060708", "PHYSICAL_DRIVE", 0},
        {"", "LOCAL_LOGICAL_DEVICE", 0},
    };
    for (const Case& c : cases) {
        const std::string address = makeAddress({{FieldProtocolAddress, c.protocolAddress}, {FieldKind, c.kind}});
        EXPECT_EQ(GetLogicalDeviceNumber(address), c.expected) << c.protocolAddress << " " << c.kind;
    }
}

TEST(DeviceAddressTest, ProtocolAddressParts)
{
    struct Case {
        std::string protocolAddress;
        uint8_t port;
        std::string tail;
        std::string bytes;
    };
    // For CSMI the port is the number between the two colons, kept in 8 bits (300 becomes 44) and
    // 0 when missing or not numeric; for CISS the port is 0 and the tail is all after the prefix.
    // The byte form uses at most 16 hex digits, pads with zeros ("ABCD" gives "ABCD000000000000")
    // and is all zero for other protocols or a lower-case prefix.
    const Case cases[] = {
        {"CSMI:5:5000C50012345678", 5, "5000C50012345678", "5000C50012345678"},
        {"CSMI:5", 0, "", "0000000000000000"},
        {"CSMI:x:ABCD", 0, "ABCD", "ABCD000000000000"},
        {"CSMI:300:01", 44, "01", "0100000000000000"},
        {"CSMI:7:", 7, "", "0000000000000000"},
        {"CISS:0000000000000001", 0, "0000000000000001", "0000000000000001"},
        {"CISS:00000040000000001122", 0, "00000040000000001122", "0000004000000000"},
        {"CISS:", 0, "", "0000000000000000"},
        {"BMIC:3", 0, "", "0000000000000000"},
        {"SCSI:1:2:3", 0, "", "0000000000000000"},
        {"csmi:5:01", 0, "", "0000000000000000"},
    };
    for (const Case& c : cases) {
        const std::string address = makeAddress({{FieldProtocolAddress, c.protocolAddress}});
        EXPECT_EQ(GetCSMIPortNumber(address), c.port) << c.protocolAddress;
        EXPECT_EQ(GetProtocolAddressTail(address), c.tail) << c.protocolAddress;
        uint8_t bytes[8];
        // The 0xEE fill shows that all eight bytes are written, even when the address supplies
        // none.
        std::fill(std::begin(bytes), std::end(bytes), 0xEE);
        GetProtocolAddressBytes(address, bytes);
        EXPECT_EQ(hex(bytes), c.bytes) << c.protocolAddress;
    }
}

TEST(DeviceAddressTest, ParentCsmiAddressComesFromField24)
{
    const std::string address = makeAddress({{FieldProtocolAddress, "CSMI:1:5000C50000000001"},
                                             {FieldParentProtocolAddress, "CSMI:12:500000E0ABCDEF01"}});
    // The parent readers take the same CSMI parts from the parent protocol address field, apart
    // from the device's own port.
    EXPECT_EQ(GetParentCSMIPortNumber(address), 12);
    EXPECT_EQ(GetParentCSMIAddress(address), "500000E0ABCDEF01");
    EXPECT_EQ(GetCSMIPortNumber(address), 1);

    const std::string cissParent = makeAddress({{FieldParentProtocolAddress, "CISS:0000000000000000"}});
    // A CISS parent address has no CSMI parts, so port 0 and empty text.
    EXPECT_EQ(GetParentCSMIPortNumber(cissParent), 0);
    EXPECT_EQ(GetParentCSMIAddress(cissParent), "");
}

TEST(DeviceAddressTest, ExpanderBehindAacapiAdapter)
{
    struct Case {
        std::string protocol;
        std::string kind;
        bool expander;
    };
    // True only when the protocol field reads as the number 2 ("2", "02", " 2") and the kind is
    // exactly "EXPANDER"; other case, another kind or an empty protocol give false.
    const Case cases[] = {
        {"2", "EXPANDER", true},  {"02", "EXPANDER", true}, {" 2", "EXPANDER", true}, {"3", "EXPANDER", false},
        {"2", "Expander", false}, {"2", "SEP", false},      {"", "EXPANDER", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsExpanderAddress(makeAddress({{FieldProtocol, c.protocol}, {FieldKind, c.kind}})), c.expander)
            << c.protocol << " " << c.kind;
    }
}

TEST(DeviceAddressTest, ScsiAddressLeavesWhatTheTextLacksUntouched)
{
    struct Case {
        std::string text;
        uint8_t path;
        uint8_t target;
        uint8_t lun;
    };
    // Outputs the text does not reach keep their prior value: "SCSI:2" sets nothing and "SCSI:2:7"
    // sets only the path. With three colons, an empty or non-numeric part reads as 0, a value past
    // 255 keeps its low 8 bits (300 becomes 44), and a fourth part is ignored.
    const Case cases[] = {
        {"SCSI:1:2:3", 1, 2, 3},
        {"SCSI:0:15:0", 0, 15, 0},
        {"SCSI:2:7", 2, 0xEE, 0xEE},
        {"SCSI:2", 0xEE, 0xEE, 0xEE},
        {"SCSI:", 0xEE, 0xEE, 0xEE},
        {"SCSI", 0xEE, 0xEE, 0xEE},
        {"", 0xEE, 0xEE, 0xEE},
        {"SCSI:1:2:3:4", 1, 2, 3},
        {"SCSI:300:x:", 44, 0, 0},
    };
    for (const Case& c : cases) {
        uint8_t path = 0xEE;
        uint8_t target = 0xEE;
        uint8_t lun = 0xEE;
        ParseSCSIAddress(c.text, path, target, lun);
        EXPECT_EQ(path, c.path) << c.text;
        EXPECT_EQ(target, c.target) << c.text;
        EXPECT_EQ(lun, c.lun) << c.text;
    }
}

}  // namespace
