/*
 * Builds the six-byte INQUIRY CDB after range checks and records the allocation length as the
 * segment size.
 */
#include "os_common/hal/command/inquiry.h"

#include "os_common/hal/command/cdbBytes.h"

namespace hal {

namespace {
constexpr const char* kFile = "..\\os_common\\hal\\command\\inquiry";
}

// Without EVPD the page code must be 0. dataSize 0x0124 puts 0x01 in byte 3 and 0x24 in byte 4.
// Until the first successful call, getCdb returns null.
void Inquiry::setup(uint32_t dataSize, bool vpd, uint32_t pageCode)
{
    if (dataSize == 0) {
        throw InvalidCDBParametersException(kFile, __LINE__) << "Inquiry data size must be non-0\n";
    }
    if (dataSize > 0xFFFF) {
        throw InvalidCDBParametersException(kFile, __LINE__) << "Inquiry data size must fit in 16 bits\n";
    }
    if (vpd && pageCode >= 256) {
        throw InvalidCDBParametersException(kFile, __LINE__) << "Inquiry VPD Page Code must fit in 8 bits\n";
    }
    if (!vpd && pageCode != 0) {
        throw InvalidCDBParametersException(kFile, __LINE__) << "Non-0 Page Code with clear EVPD flag\n";
    }
    cdb = {};
    cdb[0] = kOpcode;
    cdb[1] = vpd ? 0x01 : 0x00;
    cdb[2] = vpd ? static_cast<uint8_t>(pageCode) : 0;
    cdb::putBigEndian(&cdb[3], dataSize, 2);
    segmentSize = dataSize;
    segmentOffset = 0;
}

} // namespace hal
