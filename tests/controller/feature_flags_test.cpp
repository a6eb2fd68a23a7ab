// The port and domain, I/O bypass, firmware feature and connector-mode flags
// of a simulated controller, read from its feature pages or, on a controller
// that answers identify only, from its identify bits.

#include <gtest/gtest.h>

#include "flag_attributes.h"
#include "identify_controller.h"
#include "velk/operations/controller/FeatureFlagPublishers.h"
#include "velk/operations/identity/CapabilityMaskSwitches.h"
#include "velk/operations/identity/VodControllerModel.h"

namespace {

using flagtest::Absent;
using flagtest::Expected;
using flagtest::Off;
using flagtest::On;
using flagtest::Page;
using identifytest::Personality;

using flagtest::Case;
using flagtest::WithPages;

// Every test runs its cases through the inherited Run, which reads a fresh simulated controller
// for each case, so no case sees another's attributes; this fixture only adds the restoring of
// Operations::FerrowSupportSwitch.
class FeatureFlags : public flagtest::FlagPublisherTest {
protected:
    // IOBypass sets the global switch to 0; putting it back to 1 here, before the base tear-down,
    // stops that setting from reaching whichever test runs next, even when an assertion ends
    // IOBypass early.
    void TearDown() override {
        Operations::FerrowSupportSwitch = 1;
        FlagPublisherTest::TearDown();
    }
};

// Shorthand for the identify reply fields a case sets; it returns a reference, so assignments
// through it change the settings object passed in.
sim::CissControllerSettings::FlagReplies& Flags(sim::CissControllerSettings& settings) { return settings.flagReplies; }

// Feature-page cases read page 5 subpage 1. Bit 0 of byte 0 turns on dual domain support, enabling
// and multi-path together. Byte 0 = 0x1A with byte 1 = 0x03 turns on zoning and the three
// connector flags. Bit 1 of byte 1 (0x02) gives rate-limit support, byte 2 the default code and
// byte 3 the port bitmap, published in decimal: 0x0F gives "15" and 0xFF gives "255".
TEST_F(FeatureFlags, PortsAndDomains) {
    sim::CissControllerSettings identifyBits;
    // 0xC0 sets bits 7 and 6; dualDomainBit below sets only 0x40 and expects support without
    // enabling or multi-path, so those two need more than that bit.
    Flags(identifyBits).domainByte119 = 0xC0;
    // Together with the byte above and the word below, these bits turn on all seven flags other
    // than rate limiting in the identify-only case.
    Flags(identifyBits).featureWord184 = 1u << 17 | 1u << 19;
    Flags(identifyBits).extendedWord286 = 1u << 15 | 1u << 4 | 1u << 25;
    sim::CissControllerSettings dualDomainBit;
    Flags(dualDomainBit).domainByte119 = 0x40;
    // Each case lists only the attributes it checks, and attributes not listed are not compared.
    // The no-page-5 case gives the feature-page personality the same identify bits the
    // identify-only case uses: with pages available a missing page means false, and those bits are
    // not read. On the identify path rate limiting is false and its default and bitmap are not
    // published, while a page too short to hold them publishes the not-set text and "0".
    const Case cases[] = {
        {"page with one data byte: the domain bit stands for three flags", Personality::FeaturePages,
         WithPages({Page(5, 1, {0x01})}),
         {On(ATTR_NAME_DUAL_DOMAIN_SUPPORTED), On(ATTR_NAME_DUAL_DOMAIN_ENABLED), On(ATTR_NAME_MULTI_PATH_SUPPORTED),
          Off(ATTR_NAME_ZONING_ENABLED), Off(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED),
          Off(ATTR_NAME_ENABLE_DISABLE_RIGHT_PHYS_SUPPORTED), Off(ATTR_NAME_LONG_BOX_CONNECTOR_NAME_SUPPORTED),
          Off(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_SUPPORTED), Absent(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_DEFAULT),
          Absent(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_BITMAP)}},
        {"rate limit whose default and bitmap lie past the page's two data bytes", Personality::FeaturePages,
         WithPages({Page(5, 1, {0x1A, 0x03}), Page(13, 1, {0, 0})}),
         {Off(ATTR_NAME_DUAL_DOMAIN_SUPPORTED), On(ATTR_NAME_ZONING_ENABLED),
          On(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED), On(ATTR_NAME_ENABLE_DISABLE_RIGHT_PHYS_SUPPORTED),
          On(ATTR_NAME_LONG_BOX_CONNECTOR_NAME_SUPPORTED), On(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_SUPPORTED),
          {ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_DEFAULT, ATTR_VALUE_CONTROLLER_PORT_RATE_LIMIT_DEFAULT_NOT_SET},
          {ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_BITMAP, "0"}}},
        {"an unknown default code gives an empty text", Personality::FeaturePages,
         WithPages({Page(5, 1, {0x00, 0x02, 13, 0x0F})}),
         {On(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_SUPPORTED), {ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_DEFAULT, ""},
          {ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_BITMAP, "15"}}},
        {"12G default, all ports limited", Personality::FeaturePages,
         WithPages({Page(5, 1, {0x00, 0x02, 11, 0xFF})}),
         {{ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_DEFAULT, ATTR_VALUE_CONTROLLER_PORT_RATE_LIMIT_DEFAULT_12G},
          {ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_BITMAP, "255"}}},
        {"no page 5: every flag false, the identify bits unread", Personality::FeaturePages, identifyBits,
         {Off(ATTR_NAME_DUAL_DOMAIN_SUPPORTED), Off(ATTR_NAME_DUAL_DOMAIN_ENABLED), Off(ATTR_NAME_MULTI_PATH_SUPPORTED),
          Off(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED), Off(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_SUPPORTED)}},
        {"identify bits", Personality::IdentifyOnly, identifyBits,
         {On(ATTR_NAME_DUAL_DOMAIN_SUPPORTED), On(ATTR_NAME_DUAL_DOMAIN_ENABLED), On(ATTR_NAME_MULTI_PATH_SUPPORTED),
          On(ATTR_NAME_ZONING_ENABLED), On(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED),
          On(ATTR_NAME_ENABLE_DISABLE_RIGHT_PHYS_SUPPORTED), On(ATTR_NAME_LONG_BOX_CONNECTOR_NAME_SUPPORTED),
          Off(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_SUPPORTED), Absent(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_DEFAULT),
          Absent(ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_BITMAP)}},
        {"identify: support and enabling of dual domain are bits of their own", Personality::IdentifyOnly,
         dualDomainBit,
         {On(ATTR_NAME_DUAL_DOMAIN_SUPPORTED), Off(ATTR_NAME_DUAL_DOMAIN_ENABLED), Off(ATTR_NAME_MULTI_PATH_SUPPORTED),
          Off(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED)}},
    };
    // Run asserts that pages are available exactly for the FeaturePages personality, clears the
    // request log, then calls the publisher with the controller's identify reply, its feature
    // pages and that availability.
    for (const Case& c : cases) Run(Operations::PublishPortAndDomainFlags, c);
}

// On page 8 subpage 1, bit 0 (0x01) gives the flexible latency scheduler flag and bit 1 (0x02)
// gives I/O bypass, as the 0x02 case shows; the identify path turns both on from bits 30 and 17 of
// extended word 268 together.
TEST_F(FeatureFlags, IOBypass) {
    sim::CissControllerSettings identifyBits;
    Flags(identifyBits).extendedWord268 = 1u << 30 | 1u << 17;
    // A copy of the identify settings with controllerMode 1. Run's raidFeaturesReported false
    // makes it check that this controller reports no RAID features, and then neither flag is
    // published although the bits are set.
    sim::CissControllerSettings hba = identifyBits;
    hba.controllerMode = 1;
    const std::vector<Expected> both = {On(ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SUPPORTED),
                                        On(ATTR_NAME_IO_BYPASS_SUPPORTED)};
    const Case cases[] = {
        {"page bits", Personality::FeaturePages, WithPages({Page(8, 1, {0x03})}), both},
        {"page bit 1 only", Personality::FeaturePages, WithPages({Page(8, 1, {0x02})}),
         {Off(ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SUPPORTED), On(ATTR_NAME_IO_BYPASS_SUPPORTED)}},
        {"identify bits", Personality::IdentifyOnly, identifyBits, both},
        {"no RAID features: nothing", Personality::IdentifyOnly, hba,
         {Absent(ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SUPPORTED), Absent(ATTR_NAME_IO_BYPASS_SUPPORTED)}, {}, false},
    };
    for (const Case& c : cases) Run(Operations::PublishIOBypassFlags, c);

    // The switch holds back only the identify bit.
    Operations::FerrowSupportSwitch = 0;
    // With the switch at 0 the identify path publishes I/O bypass as false, while the scheduler
    // flag from the same word stays true.
    Run(Operations::PublishIOBypassFlags,
        {"switch off, identify", Personality::IdentifyOnly, identifyBits,
         {On(ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SUPPORTED), Off(ATTR_NAME_IO_BYPASS_SUPPORTED)}});
    // The page path does not look at the switch: page bit 1 still gives I/O bypass true.
    Run(Operations::PublishIOBypassFlags,
        {"switch off, page", Personality::FeaturePages, WithPages({Page(8, 1, {0x02})}),
         {On(ATTR_NAME_IO_BYPASS_SUPPORTED)}});
}

// Page 12 subpage 1 holds these flags in four data bytes, and 0x11, 0xFB, 0x07, 0x07 turn every
// one on.
TEST_F(FeatureFlags, FirmwareFeatures) {
    // The twelve flags that both paths publish as true when every bit is set.
    const std::vector<Expected> raidFlagsOn = {
        On(ATTR_NAME_VOD_SUPPORTED),          On(ATTR_NAME_VOD_ENABLED),
        On(ATTR_NAME_ACE_SUPPORTED),          On(ATTR_NAME_ACE_ENABLED),
        On(ATTR_NAME_MOVE_LUN_SUPPORTED),     On(ATTR_NAME_MOVE_LUN_ENABLED),
        On(ATTR_NAME_LUN_PROFILING_SUPPORTED), On(ATTR_NAME_LUN_PROFILING_ENABLED),
        On(ATTR_NAME_FIRMWARE_SUPPORTS_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL),
        On(ATTR_NAME_DIAGNOSTIC_MODE_ENABLED), On(ATTR_NAME_DCACHE_ERROR_HANDLING_SUPPORTED),
        On(ATTR_NAME_ICACHE_ERROR_HANDLING_SUPPORTED)};
    std::vector<Expected> allPageFlags = raidFlagsOn;
    allPageFlags.insert(allPageFlags.end(),
                        {On(ATTR_NAME_SIGNED_FIRMWARE_BYPASS), On(ATTR_NAME_SIGNED_FIRMWARE_REQUIRED),
                         On(ATTR_NAME_CLEAR_NVRAM_SUPPORTED), On(ATTR_NAME_FAMILY_ID_SUPPORTED),
                         On(ATTR_NAME_MISSING_DRIVE_COUNT_SUPPORTED)});
    // Even with every identify bit set, the identify path does not publish the signed firmware
    // flags at all, and it publishes clear NVRAM, family ID and missing drive count as false.
    std::vector<Expected> allIdentifyFlags = raidFlagsOn;
    allIdentifyFlags.insert(allIdentifyFlags.end(),
                            {Absent(ATTR_NAME_SIGNED_FIRMWARE_BYPASS), Absent(ATTR_NAME_SIGNED_FIRMWARE_REQUIRED),
                             Off(ATTR_NAME_CLEAR_NVRAM_SUPPORTED), Off(ATTR_NAME_FAMILY_ID_SUPPORTED),
                             Off(ATTR_NAME_MISSING_DRIVE_COUNT_SUPPORTED)});
    sim::CissControllerSettings identifyBits;
    Flags(identifyBits).diagnosticByte41 = 0x02;
    Flags(identifyBits).vodAceByte118 = 0x3C;
    Flags(identifyBits).lunByte122 = 0x3C;
    Flags(identifyBits).extendedWord268 = 1u << 4;
    Flags(identifyBits).extendedWord286 = 1u << 20 | 1u << 21;
    // No identify bits are set, so VOD is decided by the controller name given as an earlier
    // attribute: on for Operations::VodControllerName and off for the other model, while ACE stays
    // off.
    sim::CissControllerSettings noVodBits;
    // Byte 1 = 0x21 sets bits 0 and 5. The two-byte case below sets only 0x20 and gets required
    // without bypass, so bit 0 is the bypass bit. Mode 1 makes the controller report no RAID
    // features, so VOD and move-LUN are not published, while the signed firmware, diagnostic and
    // cache-error flags still are (here as false).
    sim::CissControllerSettings hbaPages = WithPages({Page(12, 1, {0x00, 0x21, 0x01})});
    hbaPages.controllerMode = 1;
    // A page of only two data bytes leaves move-LUN enabled and clear NVRAM false, although the
    // page 13 next to it is all ones.
    const Case cases[] = {
        {"every page bit", Personality::FeaturePages,
         WithPages({Page(12, 1, {0x11, 0xFB, 0x07, 0x07})}), allPageFlags},
        {"signed firmware required on a page of two data bytes", Personality::FeaturePages,
         WithPages({Page(12, 1, {0x00, 0x20}), Page(13, 1, {0xFF})}),
         {Off(ATTR_NAME_SIGNED_FIRMWARE_BYPASS), On(ATTR_NAME_SIGNED_FIRMWARE_REQUIRED),
          Off(ATTR_NAME_MOVE_LUN_ENABLED), Off(ATTR_NAME_CLEAR_NVRAM_SUPPORTED)}},
        {"every identify bit", Personality::IdentifyOnly, identifyBits, allIdentifyFlags},
        {"the VOD model offers and enables VOD", Personality::IdentifyOnly, noVodBits,
         {On(ATTR_NAME_VOD_SUPPORTED), On(ATTR_NAME_VOD_ENABLED), Off(ATTR_NAME_ACE_SUPPORTED)},
         {{ATTR_NAME_CONTROLLER_NAME, Operations::VodControllerName}}},
        {"another model does not", Personality::IdentifyOnly, noVodBits,
         {Off(ATTR_NAME_VOD_SUPPORTED), Off(ATTR_NAME_VOD_ENABLED)},
         {{ATTR_NAME_CONTROLLER_NAME, ATTR_VALUE_CONTROLLER_NAME_TOSKARY_01}}},
        {"no RAID features: signed firmware and the general flags only", Personality::FeaturePages, hbaPages,
         {On(ATTR_NAME_SIGNED_FIRMWARE_BYPASS), On(ATTR_NAME_SIGNED_FIRMWARE_REQUIRED), Absent(ATTR_NAME_VOD_SUPPORTED),
          Absent(ATTR_NAME_MOVE_LUN_SUPPORTED), Off(ATTR_NAME_DIAGNOSTIC_MODE_ENABLED),
          Off(ATTR_NAME_DCACHE_ERROR_HANDLING_SUPPORTED)},
         {}, false},
    };
    for (const Case& c : cases) Run(Operations::PublishFirmwareFeatureFlags, c);
}

// On page 14 subpage 5, bits 0 and 1 give the two flags. A subpage 5 with no data bytes reads as
// false and takes nothing from subpage 6 next to it. A controller without feature pages publishes
// both as false rather than leaving them absent.
TEST_F(FeatureFlags, ConnectorModes) {
    const Case cases[] = {
        {"page bits", Personality::FeaturePages, WithPages({Page(14, 5, {0x03})}),
         {On(ATTR_NAME_CONNECTOR_MODE_RUNTIME_CHANGE_SUPPORTED), On(ATTR_NAME_NOTIFY_DRIVER_ON_EVENT_SUPPORTED)}},
        {"page without data", Personality::FeaturePages, WithPages({Page(14, 5, {}), Page(14, 6, {0x03})}),
         {Off(ATTR_NAME_CONNECTOR_MODE_RUNTIME_CHANGE_SUPPORTED), Off(ATTR_NAME_NOTIFY_DRIVER_ON_EVENT_SUPPORTED)}},
        {"no feature pages", Personality::IdentifyOnly, {},
         {Off(ATTR_NAME_CONNECTOR_MODE_RUNTIME_CHANGE_SUPPORTED), Off(ATTR_NAME_NOTIFY_DRIVER_ON_EVENT_SUPPORTED)}},
    };
    for (const Case& c : cases) Run(Operations::PublishConnectorModeFlags, c);
}

}  // namespace
