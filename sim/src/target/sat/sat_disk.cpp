#include "sim/sat_disk.h"

#include <algorithm>
#include <vector>

#include "../../scsi/sense_codes.h"

namespace sim {
namespace {

std::string lastFour(const std::string& firmware) {
    return firmware.size() > 4 ? firmware.substr(firmware.size() - 4) : firmware;
}

ScsiDiskSettings translated(ScsiDiskSettings scsi, const ata::Identity& identity) {
    scsi.images.clear();  // the ATA command set keeps the firmware, for both ways of downloading
    scsi.identity.vendor = "ATA";
    scsi.identity.product = identity.model.substr(0, 16);
    scsi.identity.revision = lastFour(identity.firmware);
    scsi.identity.serial = identity.serial;
    scsi.identity.naa = identity.worldWideName;
    scsi.blocks = identity.sectors;
    scsi.blockLength = 512;
    scsi.rotationRate = ata::nominalRotationRate(identity);
    scsi.blockCharacteristicsPage = true;
    return scsi;
}

// Bytes 2 to 13 of the ATA Status Return descriptor.
std::array<uint8_t, 12> returned(const ata::Output& o, bool extend) {
    return {static_cast<uint8_t>(extend ? 1 : 0),
            o.error,
            static_cast<uint8_t>(o.count >> 8),
            static_cast<uint8_t>(o.count),
            static_cast<uint8_t>(o.lba >> 24),
            static_cast<uint8_t>(o.lba),
            static_cast<uint8_t>(o.lba >> 32),
            static_cast<uint8_t>(o.lba >> 8),
            static_cast<uint8_t>(o.lba >> 40),
            static_cast<uint8_t>(o.lba >> 16),
            o.device,
            o.status};
}

} // namespace

using scsi::Command;
using scsi::Result;

struct SatDisk::Handlers {
    static Result afterAta(scsi::LogicalUnit& unit, const ata::Output& out) {
        unit.identityLocked().revision = lastFour(static_cast<SatDisk&>(unit).ata_.identity().firmware);
        if ((out.status & ata::kStatusError) != 0) {
            return scsi::checkCondition(scsi::sense::kInvalidFieldInParameterList);
        }
        return Result{};
    }

    // WRITE BUFFER becomes DOWNLOAD MICROCODE: modes 0x05, 0x07, 0x0E and
    // 0x0F are its subcommands 0x07, 0x03, 0x0E and 0x0F; offsets and
    // lengths count 512-byte blocks.
    static Result writeBuffer(scsi::LogicalUnit& unit, const Command& command) {
        const std::vector<uint8_t>& c = command.cdb;
        const uint8_t mode = c[1] & 0x1F;
        const uint32_t offset = static_cast<uint32_t>(c[3] << 16 | c[4] << 8 | c[5]);
        const uint32_t length = static_cast<uint32_t>(c[6] << 16 | c[7] << 8 | c[8]);
        if (c[2] != 0) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(2));
        }
        if (offset % 512 != 0 || (mode == 0x05 && offset != 0) || (mode == 0x0F && offset != 0)) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(3));
        }
        if (length % 512 != 0 || length != command.dataOut.size() || (mode == 0x0F) != (length == 0)) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(6));
        }
        static const std::pair<uint8_t, uint8_t> subcommands[] = {{0x05, 0x07}, {0x07, 0x03}, {0x0E, 0x0E},
                                                                  {0x0F, 0x0F}};
        ata::Input in;
        for (const auto& [m, subcommand] : subcommands) {
            if (m == mode) {
                in.features = subcommand;
            }
        }
        const uint32_t blocks = length / 512;
        in.count = static_cast<uint16_t>(blocks & 0xFF);
        in.lba = (blocks >> 8 & 0xFF) | uint64_t{offset / 512} << 8;
        in.device = 0x40;
        in.command = 0x92;  // DOWNLOAD MICROCODE
        return afterAta(unit, static_cast<SatDisk&>(unit).ata_.execute(in, command.dataOut));
    }

    // Protocols: 3 non-data, 4 PIO data-in, 5 PIO data-out, 6 DMA.
    static Result ataPassThrough16(scsi::LogicalUnit& unit, const Command& command) {
        const std::vector<uint8_t>& c = command.cdb;
        const uint8_t protocol = (c[1] >> 1) & 0x0F;
        const bool extend = (c[1] & 0x01) != 0;
        const bool checkCondition = (c[2] & 0x20) != 0;
        const bool toHost = (c[2] & 0x08) != 0;
        // A non-data command moves nothing whatever T_LENGTH says, as
        // translation layers take it; a data protocol must name its length.
        const bool transfers = (c[2] & 0x03) != 0;
        if (protocol < 3 || protocol > 6 || (protocol != 3 && !transfers) ||
            (protocol == 4 && !toHost) || (protocol == 5 && toHost)) {
            return scsi::checkCondition(scsi::sense::invalidFieldInCdb(protocol < 3 || protocol > 6 ? 1 : 2));
        }
        ata::Input in;
        in.features = static_cast<uint16_t>((extend ? c[3] << 8 : 0) | c[4]);
        in.count = static_cast<uint16_t>((extend ? c[5] << 8 : 0) | c[6]);
        in.lba = uint64_t{c[8]} | uint64_t{c[10]} << 8 | uint64_t{c[12]} << 16;
        if (extend) {
            in.lba |= uint64_t{c[7]} << 24 | uint64_t{c[9]} << 32 | uint64_t{c[11]} << 40;
        }
        in.device = c[13];
        in.command = c[14];
        const std::vector<uint8_t> none;
        ata::Output out = static_cast<SatDisk&>(unit).ata_.execute(in, toHost ? none : command.dataOut);
        afterAta(unit, out);  // a microcode activation changes the revision
        const bool failed = (out.status & ata::kStatusError) != 0;
        if (failed || checkCondition) {
            scsi::Sense sense = scsi::sense::kAtaPassThroughInformation;
            if (failed) {
                sense.key = scsi::kAbortedCommand;
            }
            sense.ataReturn = returned(out, extend);
            Result result = scsi::checkCondition(sense);
            if (!failed && toHost) {
                result.dataIn = std::move(out.dataIn);
            }
            return result;
        }
        Result result;
        result.dataIn = std::move(out.dataIn);
        return result;
    }
};

SatDisk::SatDisk(std::string name, ScsiDiskSettings scsi, ata::Identity identity)
    : ScsiDisk(std::move(name), translated(scsi, identity)), ata_(identity, scsi.images) {}

// The ATA information page: the translation layer's identification, the
// drive's signature as its first register FIS gave it, the command that read
// the identify data (IDENTIFY DEVICE) and those data.
std::optional<std::vector<uint8_t>> SatDisk::vpdPage(uint8_t code) const {
    constexpr uint8_t kAtaInformationPage = 0x89;
    if (code != kAtaInformationPage) {
        return ScsiDisk::vpdPage(code);
    }
    std::vector<uint8_t> page(60, 0);
    page[0] = deviceType() & 0x1F;
    page[1] = code;
    const std::string vendor = "SIMSATL ";
    const std::string product = "SIM SAT LAYER   ";
    const std::string revision = "0100";
    std::copy(vendor.begin(), vendor.end(), page.begin() + 8);
    std::copy(product.begin(), product.end(), page.begin() + 16);
    std::copy(revision.begin(), revision.end(), page.begin() + 32);
    page[36] = 0x34;  // register device-to-host FIS
    page[38] = 0x50;  // status: ready, seek complete
    page[39] = 0x01;  // error
    page[40] = 0x01;  // LBA (7:0)
    page[44] = 0x01;  // count
    page[56] = 0xEC;  // IDENTIFY DEVICE
    const std::vector<uint8_t> identify = ata_.identifyData();
    page.insert(page.end(), identify.begin(), identify.end());
    page[2] = static_cast<uint8_t>((page.size() - 4) >> 8);
    page[3] = static_cast<uint8_t>(page.size() - 4);
    return page;
}

void SatDisk::saveState(DeviceState& state) const { ata_.saveState(state); }

void SatDisk::restoreState(const DeviceState& state) {
    ata_.restoreState(state);
    const std::string firmware = ata_.identity().firmware;
    std::lock_guard<std::mutex> guard(mutex_);
    identityLocked().revision = lastFour(firmware);
}

void SatDisk::onReset() {
    ScsiDisk::onReset();
    ata_.reset();
    identityLocked().revision = lastFour(ata_.identity().firmware);
}

std::vector<uint8_t> SatDisk::vpdPageCodes() const {
    std::vector<uint8_t> codes = ScsiDisk::vpdPageCodes();
    codes.push_back(0x89);
    return codes;
}

std::span<const scsi::CommandRow> SatDisk::commands() const {
    static const std::vector<scsi::CommandRow> rows = [&] {
        // The translated rows come first, so that they answer in the disk's place.
        std::vector<scsi::CommandRow> all;
        for (uint8_t mode : {0x05, 0x07, 0x0E, 0x0F}) {
            all.push_back({0x3B, mode, 10, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0, 0, false,
                           Handlers::writeBuffer});
        }
        std::span<const scsi::CommandRow> disk = ScsiDisk::commands();
        all.insert(all.end(), disk.begin(), disk.end());
        all.push_back({0x85, std::nullopt, 16, {0, 0x1F, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF},
                       0, 0, false, Handlers::ataPassThrough16});
        return all;
    }();
    return rows;
}

} // namespace sim
