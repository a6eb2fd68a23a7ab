/*
 * Reads the device identification page (VPD page 0x83) with an INQUIRY that has its EVPD bit set.
 * The first read asks for 157 bytes; when the page announces more, it is read again at its full
 * length, capped at 0xFFFF. Designators are walked in place in the reply buffer, bounded by both
 * the page length and the bytes the device moved, so bytes the device never moved are not read as
 * data. VPDPage83 exposes that walk as a list after a successful read. VolumeIdentification picks
 * the NAA 6 identifier and the 4-byte vendor designator out of it.
 */
#include "velk/commands/VPDPage83.h"

#include <algorithm>
#include <cstring>

#include "velk/commands/ScsiCommandBlock.h"

namespace {

constexpr uint8_t kPageCode = 0x83;
constexpr uint8_t kDesignatorHeader = 4;
// The largest allocation length the CDB's two bytes carry.
constexpr uint32_t kMaximumLength = 0xFFFF;
constexpr uint8_t kTypeVendorSpecific = 0;
constexpr uint8_t kTypeNaa = 3;
// The smallest page that can hold a 16-byte NAA designator and a 4-byte
// vendor designator.
constexpr uint8_t kVolumePageLength = 28;

}  // namespace

bool DeviceIdentificationRead::Read(SCSIDevice& device, uint16_t length)
{
    reply_.assign(length, 0);
    // INQUIRY (0x12) with EVPD set in byte 1; bytes 3 and 4 carry the allocation length
    // big-endian, so 157 gives 0x00, 0x9D.
    const uint8_t cdb[6] = {0x12, 0x01, kPageCode, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0};
    FillScsiRequest(*this, cdb, sizeof cdb, kScsiDataIn, reply_.data(), length);
    // Lets Execute fail the read when the device moved fewer bytes than both the length asked for
    // and the page length says the reply holds.
    SetReplyLengthField(kPageLength, length);
    const bool read = ScsiCommand::Execute(device);
    moved_ = GetDataInMoved();
    return read;
}

uint16_t DeviceIdentificationRead::PageLength() const
{
    return static_cast<uint16_t>((reply_[2] << 8) | reply_[3]);
}

bool DeviceIdentificationRead::Execute(SCSIDevice& device)
{
    if (!Read(device, kLength)) {
        return false;
    }
    // A reply naming another page still counts as a successful read; FirstDesignator then yields
    // no designators for it.
    if (reply_[1] != kPageCode) {
        return true;
    }
    // The whole page, as far as an allocation length can reach.
    const uint32_t whole = std::min<uint32_t>(kDesignatorHeader + PageLength(), kMaximumLength);
    // The page length counts the bytes after the 4-byte header: a page length of 200 gives 204,
    // which is above 157, so a second read of 204 bytes follows.
    if (whole <= kLength) {
        return true;
    }
    // A page read in two is whole only when its second read is: when that
    // read fails, the page read fails with it, and nothing of the first
    // reply stands.
    return Read(device, static_cast<uint16_t>(whole));
}

DeviceIdentificationRead::DesignatorIterator DeviceIdentificationRead::FirstDesignator(uint16_t minimumPageLength) const
{
    const uint16_t pageLength = PageLength();
    if (reply_[1] != kPageCode || pageLength < minimumPageLength) {
        return NoMoreDesignators();
    }
    // Bounding by the bytes moved keeps the zero filler past a short reply from being taken for
    // designators.
    const uint32_t end = std::min<uint32_t>(kDesignatorHeader + pageLength, moved_);
    return DesignatorIterator(reply_.data(), kDesignatorHeader, end);
}

bool DeviceIdentificationRead::DesignatorIterator::AtEnd() const
{
    // The header check comes first so that byte 3, the identifier length, is read only once the
    // header is known to lie within end_.
    return reply_ == nullptr || at_ + kDesignatorHeader > end_ || at_ + kDesignatorHeader + reply_[at_ + 3] > end_;
}

DeviceIdentificationRead::Designator DeviceIdentificationRead::DesignatorIterator::operator*() const
{
    const uint8_t* d = reply_ + at_;
    return Designator{static_cast<uint8_t>(d[0] & 0x0F), static_cast<uint8_t>(d[1] & 0x0F),
                      static_cast<uint8_t>((d[1] >> 4) & 0x03), d[3],
                      std::string_view(reinterpret_cast<const char*>(d + kDesignatorHeader), d[3])};
}

DeviceIdentificationRead::DesignatorIterator& DeviceIdentificationRead::DesignatorIterator::operator++()
{
    at_ += kDesignatorHeader + reply_[at_ + 3];
    return *this;
}

DeviceIdentificationRead::DesignatorIterator DeviceIdentificationRead::DesignatorIterator::operator++(int)
{
    DesignatorIterator before = *this;
    ++*this;
    return before;
}

bool DeviceIdentificationRead::DesignatorIterator::operator==(const DesignatorIterator& other) const
{
    const bool atEnd = AtEnd();
    // All end positions compare equal, so a walk stopped by a designator that overruns the page
    // still meets NoMoreDesignators().
    return atEnd == other.AtEnd() && (atEnd || (reply_ == other.reply_ && at_ == other.at_));
}

bool VPDPage83::Execute(SCSIDevice& device)
{
    // Cleared first so that a failed read leaves begin() equal to end() instead of listing an
    // earlier reply.
    listed_ = false;
    if (!DeviceIdentificationRead::Execute(device)) {
        return false;
    }
    listed_ = true;
    return true;
}

bool VolumeIdentification::Execute(SCSIDevice& device)
{
    if (DeviceIdentificationRead::Execute(device)) {
        for (DesignatorIterator it = FirstDesignator(kVolumePageLength); it != NoMoreDesignators(); ++it) {
            const Designator d = *it;
            const auto* bytes = reinterpret_cast<const uint8_t*>(d.identifier.data());
            // Only a 16-byte NAA designator whose top nibble is 6 is taken, and a later match
            // overwrites an earlier one.
            if (d.designatorType == kTypeNaa && d.designatorLength == sizeof result_->identifier &&
                (bytes[0] >> 4) == 0x6) {
                std::memcpy(result_->identifier, bytes, sizeof result_->identifier);
            } else if (d.designatorType == kTypeVendorSpecific && d.designatorLength == sizeof result_->vendor) {
                std::memcpy(result_->vendor, bytes, sizeof result_->vendor);
            }
        }
    }
    // Success is judged on the result itself, so an identifier already in it counts even when this
    // read fails.
    const uint8_t zero[sizeof result_->identifier] = {};
    return std::memcmp(result_->identifier, zero, sizeof zero) != 0;
}
