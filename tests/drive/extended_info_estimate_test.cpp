// The extended drive information read's frame: its filter on the drive's
// interface, and the wear-out estimate that the SAS and NVMe readers share.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "extended_info_machine.h"
#include "velk/core/Pair.h"

namespace {

using drivetest::DevicePtr;
using drivetest::ExtendedAttributes;

// Builds a drive outside discovery. The interface attribute is added only when given, so nullopt
// leaves it absent, while an empty string adds it with empty text.
DevicePtr BareDrive(const std::optional<std::string>& interfaceText)
{
    DevicePtr drive(new Schema::NonKorvexPhysicalDrive("SCSI:0:0:0", "NVME"));
    if (interfaceText) {
        drive->AddAttribute(Common::pair<std::string, Core::AttributeValue>(ATTR_NAME_INTERFACE,
                                                                          Core::AttributeValue(*interfaceText)));
    }
    return drive;
}

TEST(ReadExtendedInfoFilter, AllowsTheSolidStateInterfacesOnly)
{
    struct Case {
        std::optional<std::string> interfaceText;
        bool allowed;
    };
    // The empty text and the absent attribute are separate cases, and both must be refused.
    const Case cases[] = {
        {ATTR_VALUE_INTERFACE_SAS_SSD, true},   {ATTR_VALUE_INTERFACE_SATA_SSD, true},
        {ATTR_VALUE_INTERFACE_NVME, true},      {ATTR_VALUE_INTERFACE_SAS, false},
        {ATTR_VALUE_INTERFACE_SATA, false},     {std::string(), false},
        {std::nullopt, false},
    };
    Operations::ReadExtendedInfo read;
    for (const Case& c : cases) {
        const std::string label = c.interfaceText ? *c.interfaceText : "no interface";
        // Each case filters a fresh drive, so no case sees another case's attribute.
        const Core::FilterReturn verdict = Core::ApplyFilter(read.GetFilter(), BareDrive(c.interfaceText));
        EXPECT_EQ(verdict.available, c.allowed) << label;
        EXPECT_EQ(verdict.GetAttributeText(ATTR_NAME_UNAVAILABLE_REASON),
                  c.allowed ? "" : ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE)
            << label;
        // A refusal carries its reason but never a reason comment.
        EXPECT_FALSE(verdict.HasAttribute(ATTR_NAME_UNAVAILABLE_REASON_COMMENT)) << label;
    }
}

// Remaining days are the hours that the rest of the endurance would take at the rate so far,
// divided by 24 and truncated. For example, 10% after 1000 hours leaves 90% in 9000 hours, which
// is 375 days. 96% after 24000 hours leaves 1000 hours, which is 41.67 days, published as 41.
TEST(WearOutEstimate, DaysLeftAndWarningsFollowTheEnduranceUsedSoFar)
{
    struct Case {
        double utilization;
        double hours;
        const char* days;  // null: no estimate
        bool within56Days;
        const char* warning;
    };
    // With 0% used or 0 hours there is no estimate. At 100% or beyond the estimate is 0. A
    // 5-percent warning starts at 95% used and a 2-percent warning at 98%. The 56-day warning
    // follows the day count. In the last case, 99 × 10^19 hours over 24 exceeds 2^64 − 1, so the
    // count is held at that maximum.
    const Case cases[] = {
        {10, 1000, "375", false, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE},
        {96, 24000, "41", true, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT},
        {95, 24000, "52", true, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT},
        {98, 24000, "20", true, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT},
        {100, 5000, "0", true, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT},
        {150, 5000, "0", true, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT},
        {0, 5000, nullptr, false, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE},
        {50, 0, nullptr, false, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE},
        // Hours no drive can have run: the count is the 64-bit one, never
        // wrapped into a small number of days.
        {50, 1099511627776.0, "45812984490", false, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE},
        {1, 1e19, "18446744073709551615", false, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE},
    };
    for (const Case& c : cases) {
        const DevicePtr drive = BareDrive(ATTR_VALUE_INTERFACE_NVME);
        // Called directly on a drive with only an interface, so nothing else is published.
        Operations::ReadExtendedInfo::PublishWearOutEstimate(*drive, c.utilization, c.hours);
        std::map<std::string, std::string> expected = {
            {ATTR_NAME_EXINFO_HAS_56DAY_WARNING, c.within56Days ? "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE"
                                                                : "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_FALSE"},
            {ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING, c.warning},
        };
        // The days attribute is expected only when there is an estimate, while both warnings are
        // always expected.
        if (c.days != nullptr) {
            expected[ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT] = c.days;
        }
        EXPECT_EQ(ExtendedAttributes(drive), expected) << c.utilization << "% after " << c.hours << " hours";
    }
}

}  // namespace
