// The command read cache in front of the controller (BMIC) and SCSI paths:
// what reaches the controller, read from the machine's request log, and what
// comes back from memory instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cached_controller.h"
#include "velk/commands/ReportStandardInquiry.h"
#include "velk/core/AttributeConstants.h"
#include "velk/system/CachedSend.h"
#include "velk/system/ConcreteSCSIDevice.h"

namespace {

using namespace systemtest;
using namespace systemtest::cached;
using namespace Core::SysMod;
using namespace Interface::SysMod::Command;
using Kind = sim::FaultAction::Kind;

// Takes every reply as whole, whatever moved.
const DataInMoved anyReply = [](uint32_t) { return true; };

// One controller read of a case: how it differs from a plain identify of
// 1024 bytes with a 32-byte sense buffer, its two cache switches, and a fault
// the machine applies to it.
struct Read {
    // Applied to the request just before it is sent; the default leaves the plain identify as it
    // is.
    std::function<void(IdentifyController&)> change = [](IdentifyController&) {};
    bool lookupDisabled = false;
    bool storeDisabled = false;
    // When set, injected to match the first request of the send and cleared right after it.
    std::optional<sim::FaultAction> fault = std::nullopt;
    // Picks the adapter entry the read goes to; a base id with no entry, as "OTHER" below,
    // bypasses the cache.
    std::string baseId = kBaseId;
};

// Returns SendCachedBMICRequest's result with the read's two switches; the faults are cleared
// whatever the outcome, so one case's fault cannot reach a later send.
bool send(const Read& read, IdentifyController& identify) {
    read.change(identify);
    if (read.fault) {
        sim::FaultMatch match;
        match.nth = 1;
        inject(match, *read.fault);
    }
    const bool ok = SendCachedBMICRequest(device(kController, read.baseId), identify.request, read.lookupDisabled,
                                          read.storeDisabled);
    plat::test::faults().clear();
    return ok;
}

// Only CHECK CONDITION gets sense, from hardwareError(0x44), whose 0x44 the SCSI test later finds
// at sense byte 12.
sim::FaultAction action(Kind kind, uint32_t error = 0) {
    sim::FaultAction a;
    a.kind = kind;
    a.error = error;
    if (kind == Kind::CheckCondition) {
        a.sense = hardwareError(0x44);
    }
    return a;
}

Read withLength(uint32_t length) {
    // pData is set again after assign because assign may reallocate and leave the old pointer
    // dangling; the length field follows the new buffer.
    return Read{.change = [length](IdentifyController& i) {
        i.data.assign(length, 0xEE);
        i.request.pData = i.data.data();
        i.request.u32DataLength = length;
    }};
}

TEST_F(CachedController, ReadsAreAnsweredKeptOrDroppedByTheirRequest) {
    struct Case {
        const char* what;
        Read first;
        Read second;
        size_t secondSent;  // requests the second read made
        size_t plainSent;   // requests a plain read made afterwards
    };
    // The baseline read each case is measured against and ends with.
    const Read plain;
    // A read equal to or shorter than the kept one is answered from memory (0, 0); a longer read
    // is sent and its reply replaces the kept one, so the plain read after it still hits (1, 0); a
    // different sense length or length override is sent and leaves no plain reply to answer from
    // (1, 1), while a different selector, unit or index high byte is kept beside the plain one (1,
    // 0).
    const std::vector<Case> cases = {
        {"the same read", plain, plain, 0, 0},
        {"a shorter read", plain, withLength(512), 0, 0},
        {"a longer read replaces the kept reply", withLength(512), plain, 1, 0},
        {"another sense length", plain, Read{.change = [](IdentifyController& i) { i.request.u32SenseLength = 16; }}, 1, 1},
        {"another length override", plain, Read{.change = [](IdentifyController& i) { i.request.u32LengthOverride = 1024; }},
         1, 1},
        {"another selector", plain, Read{.change = [](IdentifyController& i) { i.request.u32Selector = 1; }}, 1, 0},
        {"another unit byte", plain, Read{.change = [](IdentifyController& i) { i.request.bUnit = 1; }}, 1, 0},
        {"another index high byte", plain, Read{.change = [](IdentifyController& i) { i.request.bIndexHigh = 1; }}, 1, 0},
        {"a write drops the kept replies", plain, Read{.change = [](IdentifyController& i) { i.request.u32Direction = 2; }},
         1, 1},
        {"a write and read back drops them", plain,
         Read{.change = [](IdentifyController& i) { i.request.u32Direction = 4; }}, 1, 1},
        {"a command without data drops them", plain,
         Read{.change = [](IdentifyController& i) {
             i.request.u32Direction = 5;
             i.request.pData = nullptr;
             i.request.u32DataLength = 0;
         }},
         1, 1},
        {"a failed write drops them too", plain,
         Read{.change = [](IdentifyController& i) { i.request.u32Direction = 2; },
              .fault = action(Kind::SystemError, 31)},
         1, 1},
        {"a read that may not be looked up is sent and not kept", plain, Read{.lookupDisabled = true}, 1, 0},
        {"a first read that may not be looked up is not kept", Read{.lookupDisabled = true}, plain, 1, 0},
        {"a read that may not be kept is still answered", plain, Read{.storeDisabled = true}, 0, 0},
        {"a first read that may not be kept is not kept", Read{.storeDisabled = true}, plain, 1, 0},
        {"a reply with CHECK CONDITION is not kept", Read{.fault = action(Kind::CheckCondition)}, plain, 1,
         0},
        {"a reply with a failing command status is not kept",
         Read{.fault = action(Kind::CommandStatus, 4)}, plain, 1, 0},
        {"an undelivered request is not kept", Read{.fault = action(Kind::SystemError, 31)}, plain, 1, 0},
        {"an adapter without entry bypasses the cache", Read{.baseId = "OTHER"},
         Read{.baseId = "OTHER"}, 1, 1},
    };
    // Writes, write and read back, data-less commands and a failed write each drop every kept
    // reply (1, 1); a read that may not be looked up is sent without touching what is kept, and a
    // read that may not be kept is still served from memory.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Switching off drops every entry, as the switching test shows, so cacheOn starts each
        // case from an empty entry.
        SetCommandCacheEnabled(false);
        cacheOn();
        IdentifyController first;
        send(c.first, first);
        // Called here so the next sent() counts the second read alone.
        sent();
        IdentifyController second;
        send(c.second, second);
        EXPECT_EQ(sent(), c.secondSent);
        IdentifyController again;
        // Whatever the case did, the plain read must succeed and carry the controller's answer,
        // from memory or from a fresh send.
        EXPECT_TRUE(send(plain, again));
        EXPECT_EQ(sent(), c.plainSent);
        EXPECT_EQ(again.data[156], 0x00);  // physical drives 256, little-endian
        EXPECT_EQ(again.data[157], 0x01);
    }
}

TEST_F(CachedController, AReplyOfTheSameLengthIsReplayedWithItsStatusesAndSense) {
    cacheOn();
    IdentifyController first(1024, 32);
    ASSERT_TRUE(SendCachedBMICRequest(device(kController), first.request, false, false));
    ASSERT_EQ(first.request.wCommandStatus, 0);
    sent();
    IdentifyController second(1024, 32);
    // Nonzero statuses are set before the send so the checks below prove the replay writes the
    // kept statuses, all zero, over them.
    second.request.wCommandStatus = 7;
    second.request.bScsiStatus = 9;
    second.request.i32LowLevelStatus = 5;
    ASSERT_TRUE(SendCachedBMICRequest(device(kController), second.request, false, false));
    EXPECT_EQ(sent(), 0u);
    EXPECT_EQ(second.request.wCommandStatus, 0);
    EXPECT_EQ(second.request.bScsiStatus, 0);
    EXPECT_EQ(second.request.i32LowLevelStatus, 0);
    // Data and sense both match the first reply byte for byte.
    EXPECT_EQ(second.data, first.data);
    EXPECT_EQ(second.sense, first.sense);
}

// A reply the controller moved short (1024 bytes of the 2048 asked, a data
// underrun) leaves its bytes moved in the request's length; it holds less
// than the next read of that length asks, which is sent again.
TEST_F(CachedController, AReplyMovedShortIsAskedAgain) {
    cacheOn();
    IdentifyController first(2048, 32);
    ASSERT_TRUE(SendCachedBMICRequest(device(kController), first.request, false, false));
    ASSERT_EQ(first.request.wCommandStatus, 2);
    EXPECT_EQ(first.request.u32DataLength, 1024u);
    sent();
    IdentifyController second(2048, 32);
    ASSERT_TRUE(SendCachedBMICRequest(device(kController), second.request, false, false));
    // The kept reply holds 1024 bytes and this read asks 2048, so it is sent; the controller
    // answers just as short, hence status 2 and equal data.
    EXPECT_EQ(sent(), 1u);
    EXPECT_EQ(second.request.wCommandStatus, 2);
    EXPECT_EQ(second.data, first.data);
}

TEST_F(CachedController, AShorterReadGetsItsLengthAZeroedSenseAndAnOverrun) {
    cacheOn();
    IdentifyController first;
    ASSERT_TRUE(SendCachedBMICRequest(device(kController), first.request, false, false));
    sent();
    IdentifyController second(100, 32);
    ASSERT_TRUE(SendCachedBMICRequest(device(kController), second.request, false, false));
    EXPECT_EQ(sent(), 0u);
    // Only 100 of the kept 1024 bytes fit, so the replay reports command status 3 with SCSI status
    // 0, zeroes all 32 sense bytes and copies the first 100 data bytes.
    EXPECT_EQ(second.request.wCommandStatus, 3);
    EXPECT_EQ(second.request.bScsiStatus, 0);
    EXPECT_EQ(second.sense, std::vector<uint8_t>(32, 0));
    EXPECT_EQ(second.data, std::vector<uint8_t>(first.data.begin(), first.data.begin() + 100));
}

TEST_F(CachedController, ADisabledEntryKeepsNothingAndDropsNothing) {
    cacheOn();
    // Disabled before any read, so both reads go to the controller and neither is kept.
    SetDeviceCacheEnabled(device(kController), false);
    for (int i = 0; i < 2; ++i) {
        IdentifyController read;
        ASSERT_TRUE(SendCachedBMICRequest(device(kController), read.request, false, false));
        EXPECT_EQ(sent(), 1u);
    }
    EXPECT_FALSE(HasCachedReplies(device(kController)));
    SetDeviceCacheEnabled(device(kController), true);
    IdentifyController read;
    SendCachedBMICRequest(device(kController), read.request, false, false);
    EXPECT_TRUE(HasCachedReplies(device(kController)));
    // Invalidating drops only what an enabled entry holds.
    InvalidateDeviceCache(device(kController));
    EXPECT_FALSE(HasCachedReplies(device(kController)));
    // The entry and its enabled flag survive the invalidation; only the replies go.
    EXPECT_TRUE(HasDeviceCache(device(kController)));
    EXPECT_TRUE(IsDeviceCacheEnabled(device(kController)));
}

// One entry serves every device of the adapter; SCSI reads are told apart by
// device and by command block, except for the command's transfer length.
TEST_F(CachedController, SCSIReadsAreKeptPerDeviceAndCommandBlock) {
    struct Cdb {
        std::vector<uint8_t> bytes;
        uint32_t length;
    };
    struct Case {
        const char* what;
        std::string firstDevice;
        Cdb first;
        std::string secondDevice;
        Cdb second;
        size_t secondSent;
    };
    // The two inquiry rows for page 0x83 differ only in byte 4, the allocation length, and in the
    // buffer length that matches it.
    const Cdb page83of255{{0x12, 1, 0x83, 0, 255, 0}, 255};
    const Cdb page83of64{{0x12, 1, 0x83, 0, 64, 0}, 64};
    const Cdb page80of64{{0x12, 1, 0x80, 0, 64, 0}, 64};
    // The ten-byte rows carry their allocation length in bytes 7 and 8: 0x0100 is 256, 0x0040 is
    // 64.
    const Cdb modeSense10{{0x5A, 0, 0x3F, 0, 0, 0, 0, 0x01, 0x00, 0}, 256};
    const Cdb modeSense10Short{{0x5A, 0, 0x3F, 0, 0, 0, 0, 0x00, 0x40, 0}, 64};
    // The sixteen-byte rows differ only in byte 13, 32 against 12.
    const Cdb capacity16{{0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32};
    const Cdb capacity16Short{{0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0}, 12};
    // Rows that differ only in allocation length share a reply (0 sent); another page, another
    // drive or another logical drive misses (1 sent); "BMIC:1" and kLogical1 share a reply, while
    // "BMIC:0" and "BMIC:1" do not.
    const std::vector<Case> cases = {
        {"one inquiry page, allocation lengths 255 then 64", kDrive, page83of255, kDrive, page83of64, 0},
        {"another page", kDrive, page83of64, kDrive, page80of64, 1},
        {"a ten-byte block's allocation length", kDrive, modeSense10, kDrive, modeSense10Short, 0},
        {"a sixteen-byte block's allocation length", kDrive, capacity16, kDrive, capacity16Short, 0},
        {"another drive of the adapter", kDrive, page83of64, kLogical0, page83of64, 1},
        {"two logical drives", kLogical0, page83of64, kLogical1, page83of64, 1},
        {"two logical drives named by number", "BMIC:0", page83of64, "BMIC:1", page83of64, 1},
        {"a logical drive by number and by address", "BMIC:1", page83of64, kLogical1, page83of64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets to an empty entry for each case, as in the controller table above.
        SetCommandCacheEnabled(false);
        cacheOn();
        std::vector<uint8_t> firstData(c.first.length, 0xEE);
        std::vector<uint8_t> sense(32, 0xEE);
        SCSIRequest first{};
        first.pCdb = c.first.bytes.data();
        first.u8CdbLength = static_cast<uint8_t>(c.first.bytes.size());
        first.pData = firstData.data();
        first.u32DataLength = c.first.length;
        first.pSense = sense.data();
        first.u32SenseLength = 32;
        uint32_t firstMoved = 0;
        // Records how many bytes the first read moved; a replay hands back at most these.
        ASSERT_TRUE(SendCachedSCSIRequest(device(c.firstDevice), first, false, false, [&](uint32_t moved) {
            firstMoved = moved;
            return true;
        }));
        ASSERT_EQ(first.bScsiStatus, 0);
        sent();
        std::vector<uint8_t> secondData(c.second.length, 0xEE);
        // Copied so the sense buffer and direction stay those of the first read; only the block,
        // the data buffer and the lengths change.
        SCSIRequest second = first;
        second.pCdb = c.second.bytes.data();
        second.u8CdbLength = static_cast<uint8_t>(c.second.bytes.size());
        second.pData = secondData.data();
        second.u32DataLength = c.second.length;
        second.u32SenseLength = 32;
        uint32_t secondMoved = 0;
        ASSERT_TRUE(SendCachedSCSIRequest(device(c.secondDevice), second, false, false, [&](uint32_t moved) {
            secondMoved = moved;
            return true;
        }));
        EXPECT_EQ(sent(), c.secondSent);
        if (c.secondSent == 0) {
            // The kept bytes the first read moved, up to the length asked;
            // the caller's bytes past them stay.
            EXPECT_EQ(secondMoved, std::min(firstMoved, c.second.length));
            EXPECT_EQ(std::vector<uint8_t>(secondData.begin(), secondData.begin() + secondMoved),
                      std::vector<uint8_t>(firstData.begin(), firstData.begin() + secondMoved));
            EXPECT_EQ(std::vector<uint8_t>(secondData.begin() + secondMoved, secondData.end()),
                      std::vector<uint8_t>(c.second.length - secondMoved, 0xEE));
        }
    }
}

// An INQUIRY for 36 bytes of standard data into the buffer.
SCSIRequest StandardInquiry(std::vector<uint8_t>& data) {
    // Static so the block outlives the call: the returned request keeps pointing at it.
    static const uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
    // The buffer is sized before pData is taken, so the pointer holds while the caller's vector is
    // not resized.
    data.assign(36, 0xEE);
    SCSIRequest request{};
    request.pCdb = inquiry;
    request.u8CdbLength = sizeof inquiry;
    request.pData = data.data();
    request.u32DataLength = 36;
    return request;
}

// A reply its command calls cut is not kept: the next read asks the drive
// again, and keeps its whole reply for the one after.
TEST_F(CachedController, ASCSIReplyCalledCutIsNotKept) {
    cacheOn();
    // The callback's answer is whole; false makes the send treat the reply as cut.
    auto read = [&](bool whole) {
        std::vector<uint8_t> data;
        SCSIRequest request = StandardInquiry(data);
        EXPECT_TRUE(SendCachedSCSIRequest(device(kDrive), request, false, false, [&](uint32_t) { return whole; }));
        return sent();
    };
    sent();
    // The first read is judged cut and not kept; the second is sent again and kept whole; only the
    // third is answered from memory.
    EXPECT_EQ(read(false), 1u);
    EXPECT_EQ(read(true), 1u);
    EXPECT_EQ(read(true), 0u);
}

// A reply its command judges cut is never a successful read, whether the
// drive cut it or the cache replays it. A caller that names no length field
// keeps 34 bytes of the drive's 36 (its revision cut after "A1"); the
// standard INQUIRY of 95 bytes is then served those 34 at another length,
// which comes with a data overrun. With the cache off the drive cuts that
// INQUIRY itself. Either way the read fails, with a failure status.
TEST_F(CachedController, AReplyJudgedCutIsNoReadWithTheCacheOnOrOff) {
    for (const bool cached : {true, false}) {
        SCOPED_TRACE(cached ? "replayed" : "cut by the drive");
        SetCommandCacheEnabled(false);
        if (cached) {
            cacheOn();
            std::vector<uint8_t> data;
            SCSIRequest request = StandardInquiry(data);
            // Only the allocation length differs, which the cache ignores, so this read and the
            // later ReportStandardInquiry read meet the same kept reply.
            const uint8_t asksMore[6] = {0x12, 0, 0, 0, 96, 0};
            data.assign(96, 0xEE);
            request.pCdb = asksMore;
            request.pData = data.data();
            request.u32DataLength = 96;
            std::vector<uint8_t> sense(32, 0);
            request.pSense = sense.data();
            request.u32SenseLength = 32;
            sim::FaultMatch match;
            match.nth = 1;
            sim::FaultAction cut;
            cut.kind = Kind::ShortAnswer;
            cut.bytes = 2;
            inject(match, cut);
            // anyReply takes the cut reply as whole, so its 34 bytes are kept for the later read.
            ASSERT_TRUE(SendCachedSCSIRequest(device(kDrive), request, false, false, anyReply));
            plat::test::faults().clear();
            const auto log = requests();
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].dataIn.length, 34u) << "the cut the fault made";
        } else {
            sim::FaultMatch match;
            // Matched by command rather than by position, so the fault cuts the INQUIRY that
            // ReportStandardInquiry sends.
            match.command = "INQUIRY";
            sim::FaultAction cut;
            cut.kind = Kind::ShortAnswer;
            cut.bytes = 2;
            inject(match, cut);
        }
        // Resets here so the log checked below holds only what the Send makes.
        sent();
        std::array<uint8_t, ReportStandardInquiry::kLength> data{};
        ReportStandardInquiry inquiry(data.data());
        ConcreteSCSIDevice drive(device(kDrive));
        EXPECT_FALSE(inquiry.Send(drive));
        EXPECT_EQ(inquiry.GetStatusText(), ATTR_VALUE_STATUS_FAILURE);
        const auto log = requests();
        if (cached) {
            EXPECT_TRUE(log.empty()) << "served from the cache";
        } else {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].dataIn.length, 34u) << "the cut the fault made";
        }
        plat::test::faults().clear();
    }
}

// A drive's CHECK CONDITION is not replayed: the read is sent again, and
// only its good reply is kept.
TEST_F(CachedController, ASCSIReplyWithCheckConditionIsNotKept) {
    cacheOn();
    auto read = [&](std::vector<uint8_t>& sense) {
        std::vector<uint8_t> data;
        SCSIRequest request = StandardInquiry(data);
        request.pSense = sense.data();
        request.u32SenseLength = static_cast<uint32_t>(sense.size());
        EXPECT_TRUE(SendCachedSCSIRequest(device(kDrive), request, false, false, anyReply));
        return request.bScsiStatus;
    };
    sim::FaultMatch match;
    match.nth = 1;
    inject(match, action(Kind::CheckCondition));
    std::vector<uint8_t> sense(32, 0);
    // The faulted first read ends in CHECK CONDITION, 0x02, with the 0x44 from hardwareError at
    // sense byte 12.
    ASSERT_EQ(read(sense), 0x02);
    EXPECT_EQ(sense[12], 0x44);
    plat::test::faults().clear();
    sent();
    struct Step {
        const char* what;
        size_t sent;
    };
    // The failed reply was not kept, so the first clean read is sent; its good reply answers the
    // second; both end with status 0 and their zeroed sense left untouched.
    for (const Step step : {Step{"sent again", 1}, Step{"the good reply is kept", 0}}) {
        SCOPED_TRACE(step.what);
        std::vector<uint8_t> clean(32, 0);
        EXPECT_EQ(read(clean), 0x00);
        EXPECT_EQ(clean, std::vector<uint8_t>(32, 0));
        EXPECT_EQ(sent(), step.sent);
    }
}

TEST_F(CachedController, EverySCSICommandButADataInReadDropsTheAdaptersReplies) {
    const uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
    const uint8_t testUnitReady[6] = {};
    // Each direction here is sent to a logical drive, yet drops both the controller identify and
    // the drive INQUIRY, since the adapter has one entry.
    for (uint32_t direction : {2u, 4u, 5u}) {
        SCOPED_TRACE(direction);
        SetCommandCacheEnabled(false);
        cacheOn();
        IdentifyController identify;
        SendCachedBMICRequest(device(kController), identify.request, false, false);
        std::vector<uint8_t> data(36);
        SCSIRequest read{};
        read.pCdb = inquiry;
        read.u8CdbLength = 6;
        read.pData = data.data();
        read.u32DataLength = 36;
        SendCachedSCSIRequest(device(kDrive), read, false, false, anyReply);
        ASSERT_TRUE(HasCachedReplies(device(kController)));
        SCSIRequest other{};
        other.u32Direction = direction;
        other.pCdb = testUnitReady;
        other.u8CdbLength = 6;
        SendCachedSCSIRequest(device(kLogical0), other, false, false, anyReply);
        EXPECT_FALSE(HasCachedReplies(device(kController)));
    }
}

TEST_F(CachedController, SwitchingTheCacheOffDropsTheEntriesAndTheDefault) {
    cacheOn();
    IdentifyController read;
    SendCachedBMICRequest(device(kController), read.request, false, false);
    ASSERT_TRUE(HasCachedReplies(device(kController)));
    SetCommandCacheEnabled(true);  // no change: the entry stays
    EXPECT_TRUE(HasCachedReplies(device(kController)));
    // Turning off clears the global switch, removes the adapter's entry and turns the default for
    // new entries off.
    SetCommandCacheEnabled(false);
    EXPECT_FALSE(IsCommandCacheEnabled());
    EXPECT_FALSE(HasDeviceCache(device(kController)));
    EXPECT_FALSE(GetDeviceCacheDefault());
    // Turning on again restores none of it: no entry is made, so both reads below go to the
    // controller.
    SetCommandCacheEnabled(true);
    EXPECT_FALSE(HasDeviceCache(device(kController)));
    EXPECT_FALSE(GetDeviceCacheDefault());
    sent();
    for (int i = 0; i < 2; ++i) {
        SendCachedBMICRequest(device(kController), read.request, false, false);
        EXPECT_EQ(sent(), 1u);
    }
    // A new entry takes the default of the moment it is made.
    AddDeviceCache(device(kController));
    EXPECT_FALSE(IsDeviceCacheEnabled(device(kController)));
    SetDeviceCacheDefault(true);
    // A second AddDeviceCache leaves the existing entry as it was: still disabled, though the
    // default is now on.
    AddDeviceCache(device(kController));
    EXPECT_FALSE(IsDeviceCacheEnabled(device(kController)));
}

TEST_F(CachedController, ControlsOfAnAdapterWithoutEntryDoNothing) {
    // No cacheOn here, so the adapter has no entry, and none of these controls makes one.
    SetCommandCacheEnabled(true);
    SetDeviceCacheEnabled(device(kController), true);
    InvalidateDeviceCache(device(kController));
    ClearDeviceCacheEntries(device(kController));
    EXPECT_FALSE(HasDeviceCache(device(kController)));
    EXPECT_FALSE(IsDeviceCacheEnabled(device(kController)));
    EXPECT_FALSE(HasCachedReplies(device(kController)));
}

// Threads reading through the cache while others write: each read gets the
// controller's answer, and the lock keeps the entry whole.
TEST_F(CachedController, ThreadsSendThroughTheCacheTogether) {
    cacheOn();
    const uint8_t testUnitReady[6] = {};
    std::vector<std::thread> threads;
    // One counter per thread, so no two threads write the same int.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Thread 3 sends a data-less command at i = 0, 5, 10 and 15, four of its twenty
                // turns, each dropping the kept replies; hence 16 good reads for it against 20 for
                // the others.
                if (t == 3 && i % 5 == 0) {
                    SCSIRequest write{};
                    write.u32Direction = 5;
                    write.pCdb = testUnitReady;
                    write.u8CdbLength = 6;
                    SendCachedSCSIRequest(device(kDrive), write, false, false, anyReply);
                    continue;
                }
                // Even threads read 1024 bytes and odd threads 512, so reads of both lengths meet
                // in one entry.
                IdentifyController read(t % 2 == 0 ? 1024 : 512);
                if (SendCachedBMICRequest(device(kController), read.request, false, false) &&
                    read.data[0] == 2 && read.data[152] == 64) {
                    ++good[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(good, (std::vector<int>{20, 20, 20, 16}));
}

}  // namespace
