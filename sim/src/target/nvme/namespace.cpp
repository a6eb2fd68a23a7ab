#include "sim/nvme_namespace.h"

#include <algorithm>
#include <cstdio>

#include "../../scsi/bytes.h"
#include "../../scsi/sense_codes.h"

namespace sim {

using scsi::Command;
using scsi::CommandRow;
using scsi::Result;

namespace {

constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kWriteBuffer = 0x3B;

// A VPD page: its four-byte header, then the body.
std::vector<uint8_t> vpd(uint8_t code, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(4, 0);
    out[1] = code;  // peripheral device type 0, a direct-access block device
    scsi::putBigEndian(out, 2, body.size(), 2);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::string hexDigits(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
    return text;
}

// The namespace's designators: its EUI-64, then the SCSI name string
// "eui." and the same 16 digits, NUL-ended and padded to a multiple of four.
std::vector<uint8_t> deviceIdentification(uint64_t eui64) {
    std::vector<uint8_t> body = {0x01 /* binary */, 0x02 /* EUI-64 */, 0, 8};
    body.resize(12, 0);
    scsi::putBigEndian(body, 4, eui64, 8);
    const std::string name = "eui." + hexDigits(eui64);
    const size_t length = (name.size() + 1 + 3) / 4 * 4;
    body.insert(body.end(), {0x03 /* UTF-8 */, 0x08 /* SCSI name string */, 0, static_cast<uint8_t>(length)});
    const size_t at = body.size();
    body.resize(at + length, 0);
    std::copy(name.begin(), name.end(), body.begin() + static_cast<std::ptrdiff_t>(at));
    return body;
}

// An admin command's outcome as the translation reports it.
Result fromStatus(uint16_t status) {
    switch (status) {
    case NvmeDrive::kSuccess:
        return Result{};
    case NvmeDrive::kInvalidFirmwareSlot:
        return scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
    case NvmeDrive::kOverlappingRange:
        return scsi::checkCondition(scsi::sense::invalidFieldInCdb(3));
    case NvmeDrive::kInvalidField:
        return scsi::checkCondition(scsi::sense::kInvalidFieldInCdb);
    case NvmeDrive::kInvalidFirmwareImage:
        return scsi::checkCondition(scsi::sense::kInvalidFieldInParameterList);
    default:
        return scsi::checkCondition(scsi::sense::condition(scsi::kHardwareError, 0x44, 0x00));  // INTERNAL TARGET FAILURE
    }
}

} // namespace

struct NvmeNamespace::Handlers {
    static NvmeNamespace& ns(scsi::LogicalUnit& unit) { return static_cast<NvmeNamespace&>(unit); }

    // Standard data from the drive's IDENTIFY data as it stands, so a
    // committed firmware shows at once; VPD pages from the namespace.
    static Result inquiry(scsi::LogicalUnit& unit, const Command& command) {
        const NvmeNamespace& n = ns(unit);
        const uint8_t page = command.cdb[2];
        Result result;
        if ((command.cdb[1] & 0x01) != 0) {
            auto data = n.vpdPage(page);
            if (!data) {
                return scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
            }
            result.dataIn = std::move(*data);
            return result;
        }
        if (page != 0) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
        }
        const scsi::Identity id = translatedIdentity(n.drive_->identity(), n.eui64_);
        result.dataIn.assign(36, 0);
        result.dataIn[2] = 0x06;  // SPC-4
        result.dataIn[3] = 0x02;  // response data format 2
        result.dataIn[4] = static_cast<uint8_t>(result.dataIn.size() - 5);
        result.dataIn[7] = 0x02;  // CMDQUE
        scsi::putAscii(result.dataIn, 8, id.vendor, 8);
        scsi::putAscii(result.dataIn, 16, id.product, 16);
        scsi::putAscii(result.dataIn, 32, id.revision, 4);
        return result;
    }

    // Mode 0x0E: FIRMWARE IMAGE DOWNLOAD of the parameter list at the buffer
    // offset, both in whole dwords.
    static Result download(scsi::LogicalUnit& unit, const Command& command) {
        const uint64_t offset = scsi::getBigEndian(command.cdb, 3, 3);
        const uint64_t length = scsi::getBigEndian(command.cdb, 6, 3);
        if (length == 0 || length % 4 != 0) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(6));
        }
        if (offset % 4 != 0) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(3));
        }
        if (command.dataOut.size() != length) {
            return scsi::checkCondition(scsi::sense::kParameterListLengthError);
        }
        std::array<uint32_t, 16> admin{};
        admin[0] = NvmeDrive::kFirmwareImageDownload;
        admin[10] = static_cast<uint32_t>(length / 4 - 1);
        admin[11] = static_cast<uint32_t>(offset / 4);
        return fromStatus(ns(unit).drive_->admin(admin, command.dataOut).status);
    }

    // Mode 0x0F: FIRMWARE COMMIT of the slot the buffer id names (0: the
    // drive picks), replacing the image and activating it at once. The
    // offset and length carry nothing here.
    static Result activate(scsi::LogicalUnit& unit, const Command& command) {
        if (scsi::getBigEndian(command.cdb, 3, 3) != 0) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(3));
        }
        if (scsi::getBigEndian(command.cdb, 6, 3) != 0) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(6));
        }
        if (command.cdb[2] > 7) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
        }
        std::array<uint32_t, 16> admin{};
        admin[0] = NvmeDrive::kFirmwareCommit;
        admin[10] = command.cdb[2] | NvmeDrive::kReplaceAndActivate << 3;
        return fromStatus(ns(unit).drive_->admin(admin).status);
    }
};

NvmeNamespace::NvmeNamespace(std::string name, std::shared_ptr<NvmeDrive> drive, uint64_t eui64,
                             ScsiDiskSettings settings)
    : ScsiDisk(std::move(name),
               [&] {
                   settings.identity = translatedIdentity(drive->identity(), eui64);
                   return std::move(settings);
               }()),
      drive_(std::move(drive)),
      eui64_(eui64) {}

scsi::Identity NvmeNamespace::translatedIdentity(const NvmeIdentity& drive, uint64_t eui64) {
    scsi::Identity id;
    id.vendor = "NVMe";
    id.product = drive.model.substr(0, 16);
    std::string firmware = drive.firmware;
    firmware.erase(firmware.find_last_not_of(' ') + 1);
    id.revision = firmware.substr(firmware.size() - std::min<size_t>(firmware.size(), 4));
    const std::string digits = hexDigits(eui64);
    for (size_t i = 0; i < digits.size(); i += 4) {
        id.serial += digits.substr(i, 4) + (i + 4 < digits.size() ? "_" : ".");
    }
    return id;
}

std::span<const CommandRow> NvmeNamespace::commands() const {
    static const std::vector<CommandRow> rows = [this] {
        // The disk's rows but its identity, sanitize, operation-code report
        // and buffer commands, which the translation does not pass.
        std::vector<CommandRow> kept = {
            {kInquiry, std::nullopt, 6, {0, 0x01, 0xFF, 0xFF, 0xFF, 0x00}, 3, 2, true, Handlers::inquiry},
            {kWriteBuffer, 0x0E, 10, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0, 0, false,
             Handlers::download},
            {kWriteBuffer, 0x0F, 10, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0, 0, false,
             Handlers::activate},
        };
        for (const CommandRow& row : ScsiDisk::commands()) {
            static constexpr uint8_t kLeftOut[] = {kInquiry, 0x48, 0xA3, kWriteBuffer, 0x3C};
            if (std::find(std::begin(kLeftOut), std::end(kLeftOut), row.opcode) == std::end(kLeftOut)) {
                kept.push_back(row);
            }
        }
        return kept;
    }();
    return rows;
}

std::vector<uint8_t> NvmeNamespace::vpdPageCodes() const { return {0x00, 0x80, 0x83, 0x86}; }

// Extended INQUIRY data: ACTIVATE_MICROCODE 01b (mode 0x0F activates before
// it completes) and SIMPSUP.
std::optional<std::vector<uint8_t>> NvmeNamespace::vpdPage(uint8_t code) const {
    switch (code) {
    case 0x00:
        return vpd(code, vpdPageCodes());
    case 0x80: {
        const std::string serial = translatedIdentity(drive_->identity(), eui64_).serial;
        return vpd(code, std::vector<uint8_t>(serial.begin(), serial.end()));
    }
    case 0x83:
        return vpd(code, deviceIdentification(eui64_));
    case 0x86: {
        std::vector<uint8_t> body(60, 0);
        body[0] = 0x40;
        body[1] = 0x01;
        return vpd(code, body);
    }
    default:
        return std::nullopt;
    }
}

} // namespace sim
