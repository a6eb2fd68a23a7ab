// Where the SES flash and the enclosure-processor reset are offered (the
// controller firmware each admits, the processor's product and revision for
// the reset, the host bus adapters), what the flash says it takes, and the
// reset's one activation through the real transports.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "ses_flash_machine.h"
#include "velk/core/Filter.h"
#include "velk/operations/identity/ControllerProductCodes.h"
#include "velk/operations/identity/SepFlashProducts.h"
#include "velk/operations/write/WriteFlashSESFirmware.h"
#include "velk/operations/write/WriteResetSEP.h"

namespace {

using namespace sesflashtest;
using Attribute = Common::pair<std::string, Core::AttributeValue>;

// The device number SetUp gives the fixture's single processor and then looks it up by, so `sep_`
// is that processor.
constexpr unsigned kSep = 3;

// The attribute is removed first so that a second call replaces the value rather than adding
// another one. An empty value leaves the attribute absent, which is how the case tables say
// "none". A failed ASSERT_TRUE here returns only from Set, not from the calling test.
void Set(const DevicePtr& device, const std::string& name, const std::string& value)
{
    ASSERT_TRUE(device);
    device->RemoveAttribute(name);
    if (!value.empty()) device->AddAttribute(Attribute(name, Core::AttributeValue(value)));
}

// The unavailable reason of the operation's filter for the device; "" when
// it is available.
std::string Reason(const Core::DeviceOperation& operation, const DevicePtr& device)
{
    // The verdict comes only from the operation's filter applied to the device; the operation
    // itself is never run.
    const Core::FilterReturn verdict = Core::ApplyFilter(operation.GetFilter(), device);
    // Returning "" for an available operation lets the tables below use an empty string for
    // "offered".
    return verdict.available ? "" : verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON);
}

// Each test starts from a fresh machine holding one processor of SepProduct05 with device number
// kSep. Tests then rewrite attributes on the cached controller and processor objects to steer the
// filters.
class SepReset : public SesFlashMachine {
protected:
    void SetUp() override
    {
        LoadProcessors({septest::Processor(kSep, Operations::SepProduct05)});
        // Both devices are cached so that every later Set call alters the same objects that the
        // filters read.
        controller_ = Controller();
        sep_ = Sep(kSep);
        // A missing controller or processor fails the test here, before its
        // body runs.
        ASSERT_TRUE(controller_ && sep_);
    }

    // ctrl0's firmware version ("" none), name and family.
    void SetController(const std::string& version, const std::string& name, const std::string& family)
    {
        // All three attributes are rewritten on every call. The cases run one after another on the
        // same controller, so a value left out of one row would otherwise leak into the next.
        Set(controller_, ATTR_NAME_FIRMWARE_VERSION, version);
        Set(controller_, ATTR_NAME_CONTROLLER_NAME, name);
        Set(controller_, ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, family);
    }

    DevicePtr controller_;
    DevicePtr sep_;
    // These operation objects are shared by all cases of a test; Reason only reads their filters.
    Operations::WriteFlashSESFirmware flash_;
    Operations::WriteResetSEP reset_;
};

TEST_F(SepReset, TheFlashAdmitsItsControllerFamiliesAndTheResetItsThirteenModels)
{
    // The reason given when the controller's firmware is below what the operation admits.
    const std::string upgrade = ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE;
    struct Case {
        const char* version;
        const char* name;
        const char* family;
        std::string flash;
        std::string reset;
    };
    // Each row holds version, name and family, then the expected flash and reset reasons. Pairs
    // bracket a boundary: under PELVANE_01, 1.72 admits and 1.71 asks for an upgrade, so the
    // minimum lies between them.
    const Case cases[] = {
        {"1.72", ATTR_VALUE_CONTROLLER_NAME_PELVANE_01, "", "", ""},
        {"1.71", ATTR_VALUE_CONTROLLER_NAME_PELVANE_01, "", upgrade, upgrade},
        {"2.49", ATTR_VALUE_CONTROLLER_NAME_PELVANE_02, "", "", ""},
        {"2.48", ATTR_VALUE_CONTROLLER_NAME_PELVANE_02, "", upgrade, upgrade},
        {"1.94", ATTR_VALUE_CONTROLLER_NAME_MARROWEN_01, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MARROWEN, "", ""},
        {"1.93", ATTR_VALUE_CONTROLLER_NAME_MARROWEN_05, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MARROWEN, upgrade,
         upgrade},
        // The family admits the flash; the reset knows five of its models by name.
        {"1.94", ATTR_VALUE_CONTROLLER_NAME_MARROWEN_06, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MARROWEN, "", upgrade},
        {"1.54", ATTR_VALUE_CONTROLLER_NAME_OCLANTH_06, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OCLANTH, "", ""},
        {"1.54", "", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OCLANTH, "", upgrade},
        {"1.54", "", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK, "", ""},
        {"1.53", "", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_ZMX_DRAVIK, upgrade, upgrade},
        {"0.02", "", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_BREVINO, "", ""},
        {"0.009", "", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GRATCHEL, upgrade, upgrade},
        // Without a firmware version the name is not read: only the two
        // families that need no version admit.
        {"", ATTR_VALUE_CONTROLLER_NAME_PELVANE_01, "", upgrade, upgrade},
        {"", ATTR_VALUE_CONTROLLER_NAME_PELVANE_01, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY, "", ""},
        {"", "", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SULVANE, "", ""},
    };
    for (const Case& c : cases) {
        // The trace labels any failure with the row that produced it.
        SCOPED_TRACE(std::string(c.version) + " " + c.name + " " + c.family);
        SetController(c.version, c.name, c.family);
        EXPECT_EQ(Reason(flash_, sep_), c.flash);
        EXPECT_EQ(Reason(reset_, sep_), c.reset);
    }
}

TEST_F(SepReset, TheResetNeedsAProductActivatedByModeFifteenAtItsMinimumRevision)
{
    // By the first test's table, a TOSKARY family without a version admits both operations, so in
    // this test only the product and revision decide.
    SetController("", "", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY);
    struct Case {
        const char* product;
        const char* revision;
        std::string reason;
    };
    // The last product is padded with spaces to 16 characters, the width the header says a device
    // gives its product. For SepProduct03, revision "1.1 " is refused as below minimum and "1.2 "
    // is admitted.
    const Case cases[] = {
        {Operations::SepProduct05, "0100", ""},
        {Operations::SepProduct01, "0100", ATTR_VALUE_UNAVAILABLE_REASON_SEP_CANNOT_BE_RESET},  // mode 7
        {Operations::SepProduct02, "0100", ATTR_VALUE_UNAVAILABLE_REASON_SEP_CANNOT_BE_RESET},  // mode 14
        {Operations::SepProduct03, "1.1 ", ATTR_VALUE_UNAVAILABLE_REASON_SEP_FIRMWARE_BELOW_MINIMUM_REVISION},
        {Operations::SepProduct03, "1.2 ", ""},
        {"SIMSEP 12G      ", "0001", ""},  // any processor, flashed as the generic product
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + c.revision);
        Set(sep_, ATTR_NAME_PRODUCT_ID, c.product);
        Set(sep_, ATTR_NAME_FIRMWARE_REVISION, c.revision);
        EXPECT_EQ(Reason(reset_, sep_), c.reason);
        // The flash stays available in every row: neither the product nor the revision gates it.
        EXPECT_EQ(Reason(flash_, sep_), "");
    }
}

TEST_F(SepReset, BehindAHostBusAdapterTheFlashNeedsCsmiAndNeitherAsksTheController)
{
    const DevicePtr sep = HbaProcessor();
    ASSERT_TRUE(sep);
    // The adapter is the device whose type attribute the test then rewrites.
    const DevicePtr adapter = Operations::FindParentController(sep);
    ASSERT_TRUE(adapter);
    EXPECT_EQ(Reason(flash_, sep), "");
    EXPECT_EQ(Reason(reset_, sep), "");
    // Once the adapter's type is rewritten, only the flash turns not applicable; the reset stays
    // offered, and neither result depends on controller firmware.
    Set(adapter, ATTR_NAME_ADAPTER_TYPE, "ATTR_VALUE_ADAPTER_TYPE_SCSI_HBA");
    EXPECT_EQ(Reason(flash_, sep), ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    EXPECT_EQ(Reason(reset_, sep), "");
}

TEST_F(SepReset, ALockedControllerRefusesBoth)
{
    SetController("", "", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TOSKARY);
    // The lock is added on top of a family that otherwise admits both, so the locked reason is
    // what removes them.
    Set(controller_, ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED, ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_TRUE);
    EXPECT_EQ(Reason(flash_, sep_), ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_LOCKED);
    EXPECT_EQ(Reason(reset_, sep_), ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_LOCKED);
}

TEST_F(SepReset, TheResetSendsOneActivationAndNothingElse)
{
    // The virtual clock lets the check at the end see whether the reset waited at all.
    plat::test::VirtualClockScope clock;
    // A mode-14 download comes first so that the processor has something pending to activate. The
    // log is then cleared so that only the reset's requests are counted.
    EXPECT_TRUE(Flash(sep_, Download("14", kImage)).IsSuccess());
    plat::test::requestLog().clear();
    const uint64_t start = GetTickCount64();
    const Core::OperationReturn result = reset_.visit(dynamic_cast<Schema::SEP&>(*sep_));
    EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_SUCCESS);
    EXPECT_FALSE(result.HasAttribute(ATTR_NAME_UNIQUE_ID));
    // Exactly one request is expected, mode 15 with zero fields, and no other command; the
    // unchanged tick count shows the reset spent no virtual time.
    EXPECT_EQ(Requests(), (std::vector<Request>{{15, 0, 0, 0}}));
    EXPECT_EQ(plat::test::requestLog().size(), 1u);
    EXPECT_EQ(GetTickCount64(), start);

    // Nothing is pending now: the processor refuses the second activation.
    const Core::OperationReturn again = reset_.visit(dynamic_cast<Schema::SEP&>(*sep_));
    // The refusal surfaces as a device flash error carrying the processor's ASC as the text "44".
    EXPECT_EQ(again.GetAttributeText(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR);
    EXPECT_EQ(again.GetAttributeText(ATTR_NAME_SCSI_ASC), "44");
}

// The capability tree, a line a node, indented by depth: a class as its
// attribute, instance type, range and maximum; an instance as its value and
// marks.
void CapabilityLines(Core::Capability& node, const std::string& indent, std::vector<std::string>& lines)
{
    // Depth-first, with children in iteration order and each level indented two more spaces than
    // its parent.
    for (auto c = node.BeginChildren(); c != node.EndChildren(); ++c) {
        Core::Capability& child = **c;
        std::string line = indent;
        // A node carrying an attribute name is a class. Every class is also checked for single
        // cardinality and absolute action, so a change to either fails the comparison.
        if (child.HasAttribute(ATTR_NAME_ATTRIBUTE_NAME)) {
            EXPECT_EQ(child.GetAttributeText(ATTR_NAME_CARDINALITY), ATTR_VALUE_CARDINALITY_SINGLE);
            EXPECT_EQ(child.GetAttributeText(ATTR_NAME_ACTION), ATTR_VALUE_ACTION_ABSOLUTE);
            line += child.GetAttributeText(ATTR_NAME_ATTRIBUTE_NAME) + " " +
                    child.GetAttributeText(ATTR_NAME_INSTANCE_TYPE) + " " +
                    child.GetAttributeText(ATTR_NAME_INSTANCE_RANGE);
            if (child.HasAttribute(ATTR_NAME_MAXIMUM_VALUE)) {
                line += " max " + child.GetAttributeText(ATTR_NAME_MAXIMUM_VALUE);
            }
        } else {
            // An instance keeps its value under its parent class's attribute name. For example,
            // under the write-buffer-id class the child's value is read by that name and printed
            // as '0'.
            line += "'" + child.GetAttributeText(node.GetAttributeText(ATTR_NAME_ATTRIBUTE_NAME)) + "'";
            if (child.HasAttributeValue(ATTR_NAME_DEFAULT_VALUE, ATTR_VALUE_DEFAULT_VALUE_TRUE)) line += " default";
            if (child.HasAttributeValue(ATTR_NAME_CURRENT_VALUE, ATTR_VALUE_CURRENT_VALUE_TRUE)) line += " current";
        }
        lines.push_back(line);
        CapabilityLines(child, indent + "  ", lines);
    }
}

std::vector<std::string> CapabilityText(Core::Capability& root)
{
    std::vector<std::string> lines;
    CapabilityLines(root, "", lines);
    return lines;
}

// What the flash describes when one request carries at most `limit` bytes.
std::vector<std::string> Described(const std::string& limit)
{
    const std::string numeric = " ATTR_VALUE_INSTANCE_TYPE_NUMERIC ATTR_VALUE_INSTANCE_RANGE_OPEN";
    // The address and size classes each hold one instance whose value is empty. Only the size's
    // maximum varies by mode.
    const auto image = [&](const std::string& indent, const std::string& maximum) {
        return std::vector<std::string>{indent + ATTR_NAME_BUFFER_ADDRESS + numeric, indent + "  ''",
                                        indent + ATTR_NAME_BUFFER_SIZE + numeric + " max " + maximum,
                                        indent + "  ''"};
    };
    std::vector<std::string> lines = {
        std::string(ATTR_NAME_SCSI_WRITE_BUFFER_ID) + numeric + " max 255",
        "  '0' default current",
        std::string(ATTR_NAME_SCSI_WRITE_BUFFER_MODE) +
            " ATTR_VALUE_INSTANCE_TYPE_STRING ATTR_VALUE_INSTANCE_RANGE_CLOSED",
    };
    // Mode 15 gets no children because activation takes no image. Mode 5 has no transfer size, and
    // its buffer-size maximum is the request limit. For example, with limit 258048, mode 7 gives a
    // transfer size capped at 258048 with default 4096 and a buffer size capped at 4294967295.
    for (const std::string mode : {"1", "5", "7", "14", "239", "15"}) {
        lines.push_back("  '" + mode + "'");
        if (mode == "15") continue;
        if (mode != "5") {
            lines.push_back(std::string("    ") + ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE + numeric + " max " + limit);
            lines.push_back("      '4096' default current");
        }
        const std::vector<std::string> arguments = image("    ", mode == "5" ? limit : "4294967295");
        lines.insert(lines.end(), arguments.begin(), arguments.end());
    }
    return lines;
}

TEST_F(SepReset, TheFlashDescribesItsModesAndTheirArguments)
{
    const DevicePtr behindAdapter = HbaProcessor();
    ASSERT_TRUE(behindAdapter);
    // 16777215 is the per-request limit with no driver name set.
    EXPECT_EQ(CapabilityText(*flash_.GetCapability(sep_)), Described("16777215"));
    // With this driver name on ctrl0, the limit described drops to 258048.
    Set(controller_, ATTR_NAME_DRIVER_NAME, "archba.sys");
    EXPECT_EQ(CapabilityText(*flash_.GetCapability(sep_)), Described("258048"));
    // Behind the host bus adapter no driver caps a request.
    EXPECT_EQ(CapabilityText(*flash_.GetCapability(behindAdapter)), Described("16777215"));
    // The reset takes no arguments, so its capability has no children. Both operations are write
    // kinds with run mask 7.
    EXPECT_EQ(CapabilityText(*reset_.GetCapability(sep_)), std::vector<std::string>{});
    EXPECT_EQ(flash_.GetKind(), Core::DeviceOperation::KIND_WRITE);
    EXPECT_EQ(reset_.GetKind(), Core::DeviceOperation::KIND_WRITE);
    EXPECT_EQ(flash_.GetRunMask(), 7);
    EXPECT_EQ(reset_.GetRunMask(), 7);
}

}  // namespace
