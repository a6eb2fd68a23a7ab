// Replies given as hexadecimal text and answered as given: a SCSI disk's
// "rawReplies" (standard INQUIRY data, VPD pages, REPORT LUNS parameter
// data, log pages, mode parameter data and an enclosure's diagnostic
// pages), an ATA drive's (IDENTIFY DEVICE data and logs), a RAID controller's
// (management reads, report-LUNs replies), a CSMI port's (its probe
// replies), an expander's (SMP response frames) and an NVMe drive's
// (Identify Controller data).
#include <cctype>

#include "storage_fields.h"

namespace sim::description {
namespace {

// The largest reply a unit gives here: a VPD page of the largest page length.
constexpr size_t kLargestReply = 4 + 0xFFFF;
// IDENTIFY DEVICE data: one sector.
constexpr size_t kIdentifyDeviceSize = 512;
// An ATA log given as bytes: at most 128 pages of a sector.
constexpr size_t kLargestAtaLog = 128 * 512;
// A management read moves at most what its 16-bit transfer length names.
constexpr size_t kLargestManagementRead = 0xFFFF;
// A report-LUNs reply: its header and an entry for every 16-bit device number.
constexpr size_t kLargestLunReport = 8 + 24 * 0x10000;
// The Identify Controller data structure of an NVMe drive.
constexpr size_t kIdentifyControllerSize = 4096;
// A CSMI probe's payload: the phy information reply is the largest (2052 bytes).
constexpr size_t kLargestCsmiPayload = 4096;
// An SMP response frame without its CRC.
constexpr size_t kLargestSmpFrame = 1024;

// An object of replies by two-digit hexadecimal code ({ "83": "0083…" }):
// `kind` names what the code is in messages ("a page code", "an opcode"),
// `what` what it gives ("page", "opcode"); with `fromOne`, code 00 is none.
std::map<uint8_t, std::vector<uint8_t>> readRepliesByCode(const Value& v, const std::string& kind,
                                                          const std::string& what, size_t largest,
                                                          bool fromOne = false) {
    std::map<uint8_t, std::vector<uint8_t>> replies;
    v.object([&](Object& codes) {
        codes.each([&](const std::string& code, const Value& reply) {
            const bool hex = code.size() == 2 && std::isxdigit(static_cast<unsigned char>(code[0])) != 0 &&
                             std::isxdigit(static_cast<unsigned char>(code[1])) != 0;
            if (!hex || (fromOne && code == "00")) {
                reply.fail("is not " + kind + " of two hexadecimal digits" + (fromOne ? ", 01 to FF" : ""));
            }
            const auto number = static_cast<uint8_t>(std::stoul(code, nullptr, 16));
            if (replies.count(number) != 0) {
                reply.fail("gives " + what + " " + code + " a second time");
            }
            replies[number] = readHexBytes(reply, largest);
        });
    });
    return replies;
}

} // namespace

scsi::RawReplies readRawReplies(const Value& v) {
    scsi::RawReplies raw;
    v.object([&](Object& o) {
        o.optional("inquiry", [&](const Value& f) { raw.inquiry = readHexBytes(f, kLargestReply); });
        o.optional("vpdPages",
                   [&](const Value& f) { raw.vpdPages = readRepliesByCode(f, "a page code", "page", kLargestReply); });
        o.optional("reportLuns", [&](const Value& f) { raw.reportLuns = readHexBytes(f, kLargestReply); });
        o.optional("logPages",
                   [&](const Value& f) { raw.logPages = readRepliesByCode(f, "a page code", "page", kLargestReply); });
        o.optional("modePages",
                   [&](const Value& f) { raw.modePages = readRepliesByCode(f, "a page code", "page", kLargestReply); });
        o.optional("diagnosticPages", [&](const Value& f) {
            raw.diagnosticPages = readRepliesByCode(f, "a page code", "page", kLargestReply);
        });
    });
    return raw;
}

void readControllerRawReplies(const Value& v, CissControllerSettings& s) {
    v.object([&](Object& o) {
        o.optional("managementReads", [&](const Value& f) {
            s.rawReads = readRepliesByCode(f, "an opcode", "opcode", kLargestManagementRead);
        });
        o.optional("reportPhysicalLuns",
                   [&](const Value& f) { s.rawReports.physical = readHexBytes(f, kLargestLunReport); });
        o.optional("reportLogicalLuns",
                   [&](const Value& f) { s.rawReports.logical = readHexBytes(f, kLargestLunReport); });
    });
}

CsmiRawReplies readCsmiRawReplies(const Value& v) {
    CsmiRawReplies raw;
    v.object([&](Object& o) {
        o.optional("driverInfo", [&](const Value& f) { raw.driverInfo = readHexBytes(f, kLargestCsmiPayload); });
        o.optional("controllerConfig",
                   [&](const Value& f) { raw.controllerConfig = readHexBytes(f, kLargestCsmiPayload); });
        o.optional("controllerStatus",
                   [&](const Value& f) { raw.controllerStatus = readHexBytes(f, kLargestCsmiPayload); });
        o.optional("phyInfo", [&](const Value& f) { raw.phyInfo = readHexBytes(f, kLargestCsmiPayload); });
    });
    return raw;
}

SmpRawReplies readSmpRawReplies(const Value& v) {
    SmpRawReplies raw;
    v.object([&](Object& o) {
        o.optional("reportGeneral", [&](const Value& f) { raw.reportGeneral = readHexBytes(f, kLargestSmpFrame); });
        o.optional("discover", [&](const Value& f) {
            raw.discover = readRepliesByCode(f, "a phy identifier", "phy", kLargestSmpFrame);
        });
        o.optional("reportGeneralBytes",
                   [&](const Value& f) { raw.reportGeneralBytes = f.integer<uint32_t>(0, kLargestSmpFrame); });
    });
    return raw;
}

void readNvmeRawReplies(const Value& v, NvmeIdentity& id) {
    v.object([&](Object& o) {
        o.optional("identifyController",
                   [&](const Value& f) { id.rawIdentify = readHexBytes(f, kIdentifyControllerSize); });
    });
}

void readAtaRawReplies(const Value& v, ata::Identity& id) {
    v.object([&](Object& o) {
        o.optional("identifyDevice",
                   [&](const Value& f) { id.rawIdentify = readHexBytes(f, kIdentifyDeviceSize); });
        // The log directory (00) is built from the logs.
        o.optional("logs", [&](const Value& f) {
            id.rawLogs = readRepliesByCode(f, "a log address", "log", kLargestAtaLog, true);
        });
    });
}

} // namespace sim::description
