#include "sim/sas.h"

#include <algorithm>

#include "../../scsi/bytes.h"

namespace sim {
namespace {

constexpr uint8_t kRequestFrame = 0x40;
constexpr uint8_t kResponseFrame = 0x41;
constexpr uint8_t kReportGeneral = 0x00;
constexpr uint8_t kDiscover = 0x10;

// The response frame's header; its length field counts the dwords after it.
std::vector<uint8_t> response(uint8_t function, uint8_t result, size_t length) {
    std::vector<uint8_t> frame(length, 0);
    frame[0] = kResponseFrame;
    frame[1] = function;
    frame[2] = result;
    frame[3] = static_cast<uint8_t>((length - 4) / 4);
    return frame;
}

} // namespace

SasExpander::SasExpander(std::string name, uint64_t address, uint8_t deviceType, std::vector<SasPhy> phys,
                         SmpRawReplies raw, std::optional<uint16_t> deviceNumber)
    : Target(std::move(name)), address_(address), deviceType_(deviceType), phys_(std::move(phys)),
      deviceNumber_(deviceNumber), raw_(std::move(raw)) {}

void SasExpander::setRawReplies(SmpRawReplies raw) {
    const std::lock_guard lock(mutex_);
    raw_ = std::move(raw);
}

std::vector<uint8_t> SasExpander::smp(const std::vector<uint8_t>& request) const {
    if (request.size() < 4 || request[0] != kRequestFrame) {
        return response(request.size() > 1 ? request[1] : 0, sas::kInvalidRequestFrameLength, 4);
    }
    const uint8_t function = request[1];
    const std::lock_guard lock(mutex_);
    std::vector<uint8_t> answer;
    if (function == kReportGeneral) {
        answer = raw_.reportGeneral ? *raw_.reportGeneral : reportGeneral();
    } else if (function == kDiscover) {
        if (request.size() < 12) {
            return response(function, sas::kInvalidRequestFrameLength, 4);
        }
        const auto given = raw_.discover.find(request[9]);
        answer = given != raw_.discover.end() ? given->second : discover(function, request[9]);
    } else {
        return response(function, sas::kUnknownFunction, 4);
    }
    // A non-zero allocated response length (byte 2, in dwords) cuts the answer.
    if (request[2] != 0 && answer.size() > 4u + 4u * request[2]) {
        answer.resize(4u + 4u * request[2]);
    }
    return answer;
}

size_t SasExpander::responseBytes(const std::vector<uint8_t>& request, const std::vector<uint8_t>& response) const {
    const std::lock_guard lock(mutex_);
    if (request.size() >= 2 && request[1] == kReportGeneral && raw_.reportGeneralBytes) {
        return std::min<size_t>(response.size(), *raw_.reportGeneralBytes);
    }
    return response.size();
}

std::vector<uint8_t> SasExpander::reportGeneral() const {
    std::vector<uint8_t> frame = response(kReportGeneral, sas::kAccepted, 72);
    frame[8] = 0x80;  // LONG RESPONSE: the response length field is set
    frame[9] = static_cast<uint8_t>(phys_.size());
    scsi::putBigEndian(frame, 12, address_, 8);  // enclosure logical identifier
    return frame;
}

std::vector<uint8_t> SasExpander::discover(uint8_t function, uint8_t phy) const {
    if (phy >= phys_.size()) {
        return response(function, sas::kPhyDoesNotExist, 4);
    }
    const SasPhy& p = phys_[phy];
    const SasAttached& a = p.attached;
    std::vector<uint8_t> frame = response(function, sas::kAccepted, 108);
    frame[9] = p.id;
    frame[12] = static_cast<uint8_t>(a.deviceType << 4);
    frame[13] = a.deviceType == sas::kNoDevice ? 0 : p.linkRate;
    frame[14] = a.initiatorProtocols;
    frame[15] = a.targetProtocols;
    scsi::putBigEndian(frame, 16, address_, 8);
    scsi::putBigEndian(frame, 24, a.address, 8);
    frame[32] = a.phy;
    frame[40] = 0x88;  // programmed and hardware minimum: 1.5 Gbit/s
    frame[41] = 0xBB;  // maximum: 12 Gbit/s
    frame[43] = a.virtualPhy ? 0x80 : 0x00;
    // Routing attribute: table routing towards expanders, direct otherwise.
    frame[44] = a.deviceType == sas::kEdgeExpander || a.deviceType == sas::kFanoutExpander ? 0x02 : 0x00;
    return frame;
}

} // namespace sim
