#include "sim/ris_area.h"

#include <zlib.h>

#include <algorithm>

#include "../../scsi/bytes.h"

namespace sim {
namespace {

constexpr size_t kBlock = 512;
constexpr size_t kSerialNumber = 4192;
constexpr size_t kSerialNumberWidth = 16;
constexpr size_t kDriveTableBox = 16437;
constexpr size_t kDriveTableEntry = 28;

} // namespace

std::vector<uint8_t> risAreaBytes(const RisArea& area) {
    std::vector<uint8_t> out(static_cast<size_t>(area.blocks) * kBlock, 0);
    const auto put = [&out](size_t offset, const std::string& text, size_t width) {
        for (size_t i = 0; i < width && i < text.size() && offset + i < out.size(); ++i) {
            out[offset + i] = static_cast<uint8_t>(text[i]);
        }
    };
    if (out.size() < 28) {
        return out;
    }
    out[0] = area.driveIndex;
    put(8, area.signature, 8);
    scsi::putBigEndian(out, 16, area.version, 2);
    const uint32_t length = area.length.value_or(static_cast<uint32_t>(out.size()));
    scsi::putBigEndian(out, 24, length, 4);
    put(kSerialNumber, area.controllerSerial, kSerialNumberWidth);
    const size_t box = kDriveTableBox + kDriveTableEntry * area.driveIndex;
    if (box + 1 < out.size()) {
        out[box] = area.box;
        out[box + 1] = area.bay;
    }
    const size_t covered = std::min<size_t>(std::max<uint32_t>(length, 8), out.size()) - 8;
    uint32_t crc = static_cast<uint32_t>(::crc32_z(::crc32_z(0, nullptr, 0), out.data() + 8, covered));
    if (area.badCrc) {
        ++crc;
    }
    scsi::putBigEndian(out, 4, crc, 4);
    return out;
}

bool writeBlocks(scsi::LogicalUnit& disk, uint64_t lba, const std::vector<uint8_t>& bytes) {
    for (size_t at = 0; at + kBlock <= bytes.size(); at += kBlock, ++lba) {
        scsi::Command write;
        write.cdb.assign(16, 0);
        write.cdb[0] = 0x8A;
        scsi::putBigEndian(write.cdb, 2, lba, 8);
        scsi::putBigEndian(write.cdb, 10, 1, 4);
        write.dataOut.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             bytes.begin() + static_cast<std::ptrdiff_t>(at + kBlock));
        if (disk.execute(write).status != scsi::kGood) {
            return false;
        }
    }
    return true;
}

} // namespace sim
