/*
 * Encodes a Sense in fixed (0x70) or descriptor (0x72) format and builds CHECK CONDITION results.
 * Both encoders carry the key, ASC and ASCQ. They then add the optional information value, a
 * sense-key specific field (the field pointer if set, otherwise the progress value) and optional
 * ATA return registers. The fixed form packs these into 18 bytes; the descriptor form appends one
 * descriptor per item.
 */
#include "bytes.h"
#include "sim/scsi.h"

namespace sim::scsi {
namespace {

// Byte 0 of the sense-key specific field: SKSV, C/D, BPV and the bit pointer.
uint8_t senseKeySpecificFlags(const FieldPointer& field) {
    // SKSV is always set. C/D marks a CDB field. BPV and bits 2-0 appear only when a bit is named;
    // for example, CDB byte 2 bit 5 gives 0xCD.
    uint8_t flags = 0x80;
    if (field.inCdb) {
        flags |= 0x40;
    }
    if (field.bit) {
        flags |= 0x08 | (*field.bit & 0x07);
    }
    return flags;
}

std::vector<uint8_t> fixed(const Sense& sense) {
    std::vector<uint8_t> out(18, 0);
    out[0] = 0x70;
    out[2] = sense.key & 0x0F;
    if (sense.information) {
        out[0] |= 0x80;  // VALID
        // Only four information bytes fit, so only the low 32 bits are kept. ATA registers written
        // below overwrite bytes 3-6.
        putBigEndian(out, 3, *sense.information, 4);
    }
    out[7] = 10;  // additional sense length
    out[12] = sense.asc;
    out[13] = sense.ascq;
    if (sense.field) {
        out[15] = senseKeySpecificFlags(*sense.field);
        putBigEndian(out, 16, sense.field->byte, 2);
    } else if (sense.progress) {
        out[15] = 0x80;  // SKSV
        putBigEndian(out, 16, *sense.progress, 2);
    }
    if (sense.ataReturn) {
        // The registers in the information and command-specific fields.
        const auto& r = *sense.ataReturn;
        out[3] = r[1];   // error
        out[4] = r[11];  // status
        out[5] = r[10];  // device
        out[6] = r[3];   // count (7:0)
        // Bit 7 takes the low bit of r[0], bit 6 is set when r[2] is nonzero, and bit 5 is set
        // when r[4], r[6] or r[8] is nonzero.
        out[8] = static_cast<uint8_t>((r[0] & 0x01) << 7 | (r[2] != 0) << 6 |
                                      (r[4] != 0 || r[6] != 0 || r[8] != 0) << 5);
        out[9] = r[5];    // LBA (7:0)
        out[10] = r[7];   // LBA (15:8)
        out[11] = r[9];   // LBA (23:16)
    }
    return out;
}

std::vector<uint8_t> descriptor(const Sense& sense) {
    std::vector<uint8_t> out(8, 0);
    out[0] = 0x72;
    out[1] = sense.key & 0x0F;
    out[2] = sense.asc;
    out[3] = sense.ascq;
    if (sense.information) {
        std::vector<uint8_t> d(12, 0);
        d[0] = 0x00;  // information descriptor
        d[1] = 0x0A;
        d[2] = 0x80;  // VALID
        // The descriptor form keeps all 64 bits of the information value.
        putBigEndian(d, 4, *sense.information, 8);
        out.insert(out.end(), d.begin(), d.end());
    }
    if (sense.field) {
        std::vector<uint8_t> d(8, 0);
        d[0] = 0x02;  // sense-key specific descriptor
        d[1] = 0x06;
        d[4] = senseKeySpecificFlags(*sense.field);
        putBigEndian(d, 5, sense.field->byte, 2);
        out.insert(out.end(), d.begin(), d.end());
    } else if (sense.progress) {
        std::vector<uint8_t> d(8, 0);
        d[0] = 0x02;  // sense-key specific descriptor
        d[1] = 0x06;
        d[4] = 0x80;  // SKSV
        putBigEndian(d, 5, *sense.progress, 2);
        out.insert(out.end(), d.begin(), d.end());
    }
    if (sense.ataReturn) {
        out.push_back(0x09);  // ATA Status Return descriptor
        out.push_back(0x0C);
        out.insert(out.end(), sense.ataReturn->begin(), sense.ataReturn->end());
    }
    // The additional length counts everything after byte 7; for example, one information
    // descriptor alone gives 12.
    out[7] = static_cast<uint8_t>(out.size() - 8);
    return out;
}

} // namespace

std::vector<uint8_t> encodeSense(const Sense& sense, SenseFormat format) {
    return format == SenseFormat::Fixed ? fixed(sense) : descriptor(sense);
}

// The default format argument comes from the declaration; LogicalUnit::execute overwrites it with
// the unit's own format.
Result checkCondition(const Sense& sense, SenseFormat format) {
    Result r;
    r.status = kCheckCondition;
    r.sense = sense;
    r.senseFormat = format;
    return r;
}

} // namespace sim::scsi
