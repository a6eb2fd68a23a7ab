// A disk's storage properties: the device descriptor (its texts at offsets
// after the 40-byte record), its adapter's descriptor, the identifier list
// and the access alignment.
// Replies are cut to the caller's buffer, whose first 8 bytes (version and
// size) tell how much the whole is.
#include "adapter_descriptor.h"
#include "disk_request.h"
#include "miniport_buffer.h"
#include "platform/types.h"
#include "sim/scsi.h"
#include "sim/scsi_designator.h"

namespace sim {
namespace {

constexpr uint32_t kDeviceProperty = 0;
constexpr uint32_t kDeviceIdProperty = 2;
constexpr uint32_t kAccessAlignmentProperty = 6;
constexpr uint32_t kStandardQuery = 0;
constexpr uint32_t kExistsQuery = 1;
constexpr size_t kDescriptorHeader = 8;
constexpr uint32_t kBusSas = 0x0A;
constexpr uint32_t kBusSata = 0x0B;

uint32_t busType(const TargetDescription& t) { return t.windows.busType.value_or(t.ata ? kBusSata : kBusSas); }

std::string padded(std::string text, size_t width) {
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

std::vector<uint8_t> deviceDescriptor(const TargetDescription& t) {
    constexpr size_t kRecord = 40;
    const WindowsDiskDescription& w = t.windows;
    // INQUIRY's fields as they are padded; an ATA disk has no vendor.
    const std::string vendor = t.ata ? "" : padded(t.disk.identity.vendor, 8);
    const std::string product = t.ata ? t.ata->model : padded(t.disk.identity.product, 16);
    const std::string revision = t.ata ? t.ata->firmware : padded(t.disk.identity.revision, 4);
    const std::string serial = t.ata ? t.ata->serial : t.disk.identity.serial;
    const size_t nul = w.flaws.count(ReplyFlaw::TextsWithoutNul) ? 0 : 1;
    const bool outside = w.flaws.count(ReplyFlaw::TextOffsetsPastEnd) != 0;
    MiniportBuffer r(std::vector<uint8_t>(kRecord, 0));
    size_t at = kRecord;
    // Each text's offset (0 for none), written after the record.
    const auto text = [&](size_t field, const std::string& value, bool present) {
        if (outside) {
            r.put(field, 0x1000 + field, 4);
        } else if (present) {
            r.put(field, at, 4);
            r.bytes().resize(at + value.size() + nul, 0);
            r.write(at, std::vector<uint8_t>(value.begin(), value.end()));
            at += value.size() + nul;
        }
    };
    text(12, vendor, !t.ata);
    text(16, product, true);
    text(20, revision, true);
    text(24, serial, true);
    r.put(0, kRecord, 4);
    r.put(4, r.size(), 4);
    r.put(11, 1, 1);  // command queueing
    r.put(28, busType(t), 4);
    return std::move(r.bytes());
}

// The disk's identifiers as its identification page lists them: a SCSI
// disk is asked for the page; an ATA disk's port makes one of its world wide
// name and the identifiers described beside it.
std::vector<DiskIdentifier> diskIdentifiers(const TargetDescription& t, const ControlRequest& request) {
    const std::shared_ptr<Target> live = request.object.adapter->find(*request.object.address).target;
    if (auto* unit = dynamic_cast<ScsiTarget*>(live.get())) {
        scsi::Command inquiry;
        inquiry.cdb = {0x12, 0x01, 0x83, 0xFF, 0xFF, 0x00};
        const scsi::Result page = unit->execute(inquiry);
        return page.status == scsi::kGood ? scsi::pageDesignators(page.dataIn) : std::vector<DiskIdentifier>{};
    }
    std::vector<DiskIdentifier> ids;
    if (t.ata && t.ata->worldWideName != 0) {
        DiskIdentifier own;
        for (int i = 7; i >= 0; --i) {
            own.bytes.push_back(static_cast<uint8_t>(t.ata->worldWideName >> (8 * i)));
        }
        ids.push_back(std::move(own));
    }
    ids.insert(ids.end(), t.windows.identifiers.begin(), t.windows.identifiers.end());
    return ids;
}

std::vector<uint8_t> deviceIdDescriptor(const TargetDescription& t, const std::vector<DiskIdentifier>& ids) {
    constexpr size_t kFirst = 12;
    constexpr size_t kIdentifierHeader = 16;
    MiniportBuffer r(std::vector<uint8_t>(kFirst, 0));
    size_t at = kFirst;
    size_t last = 0;
    for (const DiskIdentifier& id : ids) {
        const size_t next = (kIdentifierHeader + id.bytes.size() + 3) / 4 * 4;
        r.bytes().resize(at + next, 0);
        r.put(at, id.codeSet, 4);
        r.put(at + 4, id.type, 4);
        r.put(at + 8, id.bytes.size(), 2);
        r.put(at + 10, next, 2);
        r.put(at + 12, id.association, 4);
        r.write(at + kIdentifierHeader, id.bytes);
        last = at;
        at += next;
    }
    size_t count = ids.size();
    // One identifier more than the reply holds, the last one leading past its end.
    if (t.windows.flaws.count(ReplyFlaw::IdentifierPastEnd) && !ids.empty()) {
        r.put(last + 10, 0xFFF0, 2);
        ++count;
    }
    r.put(0, 16, 4);
    r.put(4, r.size(), 4);
    r.put(8, count, 4);
    return std::move(r.bytes());
}

std::vector<uint8_t> accessAlignmentDescriptor(const TargetDescription& t) {
    const uint32_t logical = diskBlockLength(t);
    MiniportBuffer r(std::vector<uint8_t>(28, 0));
    r.put(0, 28, 4);
    r.put(4, 28, 4);
    r.put(8, 64, 4);  // bytes per cache line
    r.put(16, logical, 4);
    r.put(20, t.windows.physicalBlockLength != 0 ? t.windows.physicalBlockLength : logical, 4);
    return std::move(r.bytes());
}

} // namespace

ControlReply answerDiskProperty(const DiskView& disk, const ControlRequest& request) {
    const MiniportBuffer query(request.input);
    const auto property = static_cast<uint32_t>(query.get(0, 4));
    const auto type = static_cast<uint32_t>(query.get(4, 4));
    if ((property != kDeviceProperty && property != kAdapterProperty && property != kDeviceIdProperty &&
         property != kAccessAlignmentProperty) ||
        (type != kStandardQuery && type != kExistsQuery)) {
        return ControlReply{ERROR_NOT_SUPPORTED, {}};
    }
    if (type == kExistsQuery) {
        return ControlReply{};
    }
    if (property == kAdapterProperty) {
        return answerAdapterProperty(*request.object.adapter, static_cast<uint8_t>(busType(*disk.target)), request);
    }
    if (request.outputCapacity < kDescriptorHeader) {
        return ControlReply{ERROR_INSUFFICIENT_BUFFER, {}};
    }
    std::vector<uint8_t> reply;
    if (property == kDeviceIdProperty) {
        reply = deviceIdDescriptor(*disk.target, diskIdentifiers(*disk.target, request));
    } else {
        reply = property == kDeviceProperty ? deviceDescriptor(*disk.target) : accessAlignmentDescriptor(*disk.target);
    }
    reply.resize(std::min<size_t>(reply.size(), request.outputCapacity));
    return ControlReply{0, std::move(reply)};
}

} // namespace sim
