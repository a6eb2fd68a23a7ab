#include "sim/ciss_controller.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "../../scsi/bytes.h"
#include "ciss_report.h"
#include "../../scsi/sense_codes.h"
#include "sim/enclosure_processor.h"
#include "sim/scsi_disk.h"

namespace sim {
namespace {

constexpr uint8_t kReportLogical = 0xC2;
constexpr uint8_t kReportPhysical = 0xC3;
constexpr uint8_t kManagementRead = 0x26;
constexpr uint8_t kManagementWrite = 0x27;
constexpr uint8_t kIdentifyController = 0x11;
constexpr uint8_t kIdentifyPhysicalDrive = 0x15;
constexpr uint8_t kSpecialInquiry = 0x92;
constexpr uint8_t kSenseMnpStatistics = 0xA0;

constexpr size_t kIdentifyControllerSize = 1024;
constexpr size_t kIdentifyPhysicalDriveSize = 2560;
constexpr uint16_t kMaxDeviceNumber = 64 * 256 - 1;  // bits 5-0 of byte 7 hold (number >> 8) + 1, wrapping to 0
constexpr uint8_t kExternalLogical = 0x01;

using scsi::putLittleEndian;

// A report's reply, cut to the allocation length in bytes 6 to 9.
scsi::Result reportReply(std::vector<uint8_t> report, const scsi::Command& command) {
    report.resize(std::min<size_t>(report.size(), scsi::getBigEndian(command.cdb, 6, 4)));
    scsi::Result result;
    result.dataIn = std::move(report);
    return result;
}

// A NUL-padded text field.
void putText(std::vector<uint8_t>& out, size_t offset, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        out[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
    }
}


// A disk's block count and block length; none for other devices.
// What the controller learns of a disk's medium (the other devices have none).
struct Medium {
    uint64_t blocks = 0;
    uint32_t blockLength = 0;
    uint8_t physicalBlockExponent = 0;
    uint16_t rotationRate = 0;
};

Medium mediumOf(const scsi::LogicalUnit& device) {
    const auto* disk = dynamic_cast<const ScsiDisk*>(&device);
    if (disk == nullptr) {
        return {};
    }
    return {disk->blocks(), disk->blockLength(), disk->physicalBlockExponent(), disk->rotationRate()};
}

} // namespace

CissController::CissController(std::string name, CissControllerSettings settings)
    : ScsiTarget(std::move(name)), settings_(std::move(settings)), rawReads_(settings_.rawReads),
      rawReports_(settings_.rawReports), bootStrap_(describedBootStrap(settings_)),
      deferredUpdates_([this](const DeferredUpdateKey& key) -> std::shared_ptr<DeferredUpdateDrive> {
          std::shared_ptr<scsi::LogicalUnit> unit = physicalDevice(key.drive);
          return unit ? std::make_shared<LogicalUnitDrive>(std::move(unit)) : nullptr;
      }) {}

void CissController::setRawReads(std::map<uint8_t, std::vector<uint8_t>> reads) {
    std::lock_guard<std::mutex> guard(mutex_);
    rawReads_ = std::move(reads);
}

void CissController::setRawReports(CissRawReports reports) {
    std::lock_guard<std::mutex> guard(mutex_);
    rawReports_ = std::move(reports);
}

CissAddress CissController::physicalAddress(uint16_t number) {
    CissAddress a{};
    a[6] = static_cast<uint8_t>(number);
    a[7] = static_cast<uint8_t>(((number >> 8) + 1) & 0x3F);
    return a;
}

CissAddress CissController::physicalAddress(uint16_t number, CissDeviceType type,
                                            const CissPhysicalOptions& options) {
    CissAddress a = physicalAddress(number);
    a[3] = options.unit & 0x3F;
    if (type == CissDeviceType::ExternalController) {
        a[0] = static_cast<uint8_t>(number);
    }
    return a;
}

CissAddress CissController::logicalAddress(uint16_t number) {
    CissAddress a{};
    a[0] = static_cast<uint8_t>(number);
    a[1] = static_cast<uint8_t>(number >> 8);
    a[3] = 0x40;  // logical volume addressing
    return a;
}

std::string CissController::addressText(const CissAddress& address) {
    std::string text = "CISS:";
    char digits[3];
    for (uint8_t b : address) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

void CissController::addPhysical(uint16_t number, CissDeviceType type, std::shared_ptr<scsi::LogicalUnit> device,
                                 CissPhysicalOptions options) {
    number = std::min(number, kMaxDeviceNumber);
    std::lock_guard<std::mutex> guard(mutex_);
    physical_[number] = Physical{type, std::move(device), options, physicalAddress(number, type, options)};
}

void CissController::addLogical(uint16_t number, const std::array<uint8_t, 16>& identifier,
                                std::shared_ptr<scsi::LogicalUnit> drive, bool external, uint8_t boxIndex) {
    CissAddress address = logicalAddress(number);
    address[4] = external ? kExternalLogical : 0;
    address[2] = external ? boxIndex : 0;
    std::lock_guard<std::mutex> guard(mutex_);
    logical_[number] = Logical{identifier, std::move(drive), address};
}

bool CissController::removeLogical(uint16_t number) {
    std::lock_guard<std::mutex> guard(mutex_);
    members_.erase(number);
    layouts_.erase(number);
    return logical_.erase(number) != 0;
}

std::vector<uint16_t> CissController::logicalNumbers() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<uint16_t> numbers;
    for (const auto& entry : logical_) {
        numbers.push_back(entry.first);
    }
    return numbers;
}

std::shared_ptr<scsi::LogicalUnit> CissController::find(const CissAddress& address) const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (address[3] == 0x40) {
        const auto it = logical_.find(static_cast<uint16_t>(address[0] | address[1] << 8));
        return it != logical_.end() && address == it->second.address ? it->second.drive : nullptr;
    }
    if ((address[7] & 0x3F) == 0) {
        return nullptr;
    }
    settleRestarts();
    const auto number = static_cast<uint16_t>(((address[7] & 0x3F) - 1) * 256 + address[6]);
    const auto it = physical_.find(number);
    return it != physical_.end() && address == it->second.address && !away(it->second) ? it->second.device
                                                                                         : nullptr;
}

std::shared_ptr<scsi::LogicalUnit> CissController::physicalDevice(uint16_t number) const {
    std::lock_guard<std::mutex> guard(mutex_);
    settleRestarts();
    const auto it = physical_.find(number);
    return it != physical_.end() && !away(it->second) ? it->second.device : nullptr;
}

void CissController::settleRestarts() const {
    for (auto it = physical_.begin(); it != physical_.end();) {
        const auto* processor = dynamic_cast<const EnclosureProcessor*>(it->second.device.get());
        if (processor == nullptr || processor->restarts() == it->second.restartsSeen) {
            ++it;
            continue;
        }
        it->second.restartsSeen = processor->restarts();
        const std::optional<uint16_t> number = it->second.options.restartNumber;
        if (!number || *number == it->first || physical_.count(*number) != 0) {
            ++it;
            continue;
        }
        Physical moved = std::move(it->second);
        moved.address = physicalAddress(*number, moved.type, moved.options);
        it = physical_.erase(it);
        physical_.emplace(*number, std::move(moved));
    }
}

bool CissController::away(const Physical& physical) {
    const auto* processor = dynamic_cast<const EnclosureProcessor*>(physical.device.get());
    return processor != nullptr && processor->restarting();
}

scsi::Result CissController::execute(const scsi::Command& command) {
    if (command.cdb.empty()) {
        return scsi::checkCondition(scsi::sense::kInvalidOperationCode);
    }
    switch (command.cdb[0]) {
    case kReportPhysical:
        return reportPhysical(command);
    case kReportLogical:
        return reportLogical(command);
    case kManagementRead:
    case kManagementWrite:
        return management(command);
    default:
        return scsi::checkCondition(scsi::sense::kInvalidOperationCode);
    }
}

// The 8-byte header of a report: list length, then the extended-format flag.
std::vector<uint8_t> CissController::reportHeader(size_t entries, uint8_t format) const {
    return ciss::reportHeader(settings_.claimedListLength.value_or(static_cast<uint32_t>(entries * ciss::kReportEntry)),
                              format);
}

// C3 02 … with the allocation length in bytes 6 to 9: 24-byte entries of
// address, world-wide name, device type and flags.
scsi::Result CissController::reportPhysical(const scsi::Command& command) const {
    if (command.cdb.size() < 12) {
        return scsi::checkCondition(scsi::sense::kInvalidFieldInCdb);
    }
    if (command.cdb[1] != 0x02) {
        return scsi::checkCondition(scsi::sense::invalidFieldInCdb(1));
    }
    std::vector<std::pair<uint16_t, Physical>> devices;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (rawReports_.physical) {
            return reportReply(*rawReports_.physical, command);
        }
        settleRestarts();
        std::copy_if(physical_.begin(), physical_.end(), std::back_inserter(devices),
                     [](const auto& entry) { return !away(entry.second); });
    }
    std::vector<uint8_t> report = reportHeader(devices.size(), ciss::kPhysicalFormat);
    for (const auto& device : devices) {
        const Physical& p = device.second;
        ciss::appendPhysical(report, p.address, p.device->identity().naa, static_cast<uint8_t>(p.type),
                             p.options.tape || p.options.notForRaid ? ciss::kTapeFlag : 0);
    }
    return reportReply(std::move(report), command);
}

// C2 01 …: 24-byte entries of address and the drive's unique identifier.
scsi::Result CissController::reportLogical(const scsi::Command& command) const {
    if (command.cdb.size() < 12) {
        return scsi::checkCondition(scsi::sense::kInvalidFieldInCdb);
    }
    if (command.cdb[1] != 0x01) {
        return scsi::checkCondition(scsi::sense::invalidFieldInCdb(1));
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (rawReports_.logical) {
        return reportReply(*rawReports_.logical, command);
    }
    std::vector<uint8_t> report = reportHeader(logical_.size(), ciss::kLogicalFormat);
    for (const auto& drive : logical_) {
        const Logical& l = drive.second;
        std::vector<uint8_t> entry(ciss::kReportEntry, 0);
        std::copy(l.address.begin(), l.address.end(), entry.begin());
        std::copy(l.identifier.begin(), l.identifier.end(), entry.begin() + 8);
        report.insert(report.end(), entry.begin(), entry.end());
    }
    return reportReply(std::move(report), command);
}

// A management command block: byte 1 the unit, bytes 2 to 5 the selector,
// byte 6 the opcode, bytes 7 and 8 the transfer length, byte 9 the index's
// high byte. Physical-drive commands name the drive by the selector's top
// byte and the index high byte.
scsi::Result CissController::management(const scsi::Command& command) const {
    if (command.cdb.size() < 10) {
        return scsi::checkCondition(scsi::sense::kInvalidFieldInCdb);
    }
    const bool read = command.cdb[0] == kManagementRead;
    const uint8_t opcode = command.cdb[6];
    const size_t length = scsi::getBigEndian(command.cdb, 7, 2);
    scsi::Result result;
    if (read) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (const auto given = rawReads_.find(opcode); given != rawReads_.end()) {
            const std::vector<uint8_t>& bytes = given->second;
            const auto moved = static_cast<std::ptrdiff_t>(std::min(bytes.size(), length));
            result.dataIn.assign(bytes.begin(), bytes.begin() + moved);
            return result;
        }
    }
    if (read && opcode == kIdentifyController) {
        result.dataIn = identifyController();
    } else if (read && (opcode == kIdentifyPhysicalDrive || opcode == kSpecialInquiry ||
                        opcode == kSenseMnpStatistics)) {
        const uint16_t number = namedDeviceNumber(command.cdb).value_or(0);
        std::vector<uint8_t> reply = opcode == kIdentifyPhysicalDrive ? identifyPhysicalDrive(number)
                                     : opcode == kSpecialInquiry      ? specialInquiry(number)
                                                                      : mnpStatistics(number);
        if (reply.empty()) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
        }
        if (opcode == kIdentifyPhysicalDrive && identifyFails(number)) {
            // A failed drive: the command ends in error, its reply moved all the same.
            result = scsi::checkCondition(scsi::sense::condition(scsi::kHardwareError, 0x3E, 0x01));
        }
        result.dataIn = std::move(reply);
    } else if (deferredUpdateCommand(command, result) || bootStrapCommand(command, result)) {
        return result;
    } else if (!logicalDriveCommand(command, result) && !controllerCommand(command, result)) {
        return scsi::checkCondition(scsi::sense::invalidFieldInCdb(6));
    }
    result.dataIn.resize(std::min(result.dataIn.size(), length));
    return result;
}

std::vector<uint8_t> CissController::identifyController() const {
    const uint32_t size = settings_.identifySize.value_or(kIdentifyControllerSize);
    std::vector<uint8_t> out(size == 0 ? kIdentifyControllerSize : std::clamp<size_t>(size, 256, 0xFFFF), 0);
    std::lock_guard<std::mutex> guard(mutex_);
    out[0] = static_cast<uint8_t>(std::min<size_t>(logical_.size(), 0xFF));
    putText(out, 5, settings_.firmware, 4);
    putText(out, 9, settings_.pendingFirmware, 4);
    putLittleEndian(out, 152, settings_.maxLogicalDrives, 2);   // logical drives the controller can hold
    putLittleEndian(out, 156, settings_.maxPhysicalDrives, 2);  // physical drives
    out[160] = settings_.boxCount.value_or(static_cast<uint8_t>(std::min<size_t>(settings_.boxes.size(), 0xFF)));
    out[189] = settings_.slot;
    putLittleEndian(out, 196, size, 4);  // the size of this reply
    putLittleEndian(out, 240, kIdentifyControllerSize, 4);  // valid identify data
    out[123] = settings_.tripleMirror ? 0x02 : 0;
    uint32_t capabilities = settings_.noParityRaid ? 1u : 0u;
    if (settings_.controllerMode && out.size() > 292) {
        capabilities |= 1u << 20;  // the mode byte is valid
        out[292] = *settings_.controllerMode;
    }
    if (settings_.raidFeaturePage && out.size() >= 272) {
        capabilities |= 1u << 20;                 // extended identify data present
        putLittleEndian(out, 268, 1u << 31, 4);  // SENSE FEATURE PAGES supported
    }
    putLittleEndian(out, 184, capabilities, 4);
    putInformationIdentify(out);
    putFlagIdentify(out);
    putIdentifyDetails(out);
    putSettingsIdentify(out);
    putCacheIdentify(out);
    return out;
}

// An empty reply when no physical device has the number.
std::vector<uint8_t> CissController::identifyPhysicalDrive(uint16_t number) const {
    const std::shared_ptr<scsi::LogicalUnit> device = physicalDevice(number);
    if (!device) {
        return {};
    }
    const scsi::Identity id = device->identity();
    const Medium medium = mediumOf(*device);
    std::vector<uint8_t> out(kIdentifyPhysicalDriveSize, 0);
    putLittleEndian(out, 2, medium.blockLength, 2);
    // A count past 32 bits reads 0xFFFFFFFF here and whole at 122.
    putLittleEndian(out, 4, std::min<uint64_t>(medium.blocks, 0xFFFFFFFFu), 4);
    putLittleEndian(out, 122, medium.blocks, 8);
    out[1795] = medium.physicalBlockExponent;
    CissPlacement placement;
    bool expander = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto found = physical_.find(number);
        if (found != physical_.end()) {
            placement = found->second.options.placement;
            expander = found->second.type == CissDeviceType::Expander;
        }
    }
    // The model field (vendor, then product) and the revision, blank-padded;
    // the serial number after the model, where an expander reports its
    // product id instead (a placement setting).
    std::string vendor = id.vendor.substr(0, 8);
    vendor.resize(8, ' ');
    scsi::putAscii(out, 12, vendor + id.product, 40);
    if (!expander) {
        scsi::putAscii(out, 52, id.serial, 40);
    }
    scsi::putAscii(out, 92, id.revision, 8);
    scsi::putBigEndian(out, 142, id.naa, 8);
    putPlacement(placement, out);
    putDriveReport(number, medium.rotationRate, out);
    return out;
}

} // namespace sim
