#include "os_common/hal/command/reportSupportedOpCodes.h"

#include "os_common/hal/command/cdbBytes.h"

namespace hal {

namespace {
constexpr const char* kFile = "..\\os_common\\hal\\command\\reportSupportedOpCodes";
}

void GetSupportedWriteBufferModes::setup(uint32_t allocationLength)
{
    if (allocationLength == 0) {
        throw InvalidCDBParametersException(kFile, __LINE__) << "Allocation length cannot be zero\n";
    }
    cdb = {};
    cdb[0] = kOpcode;
    cdb[1] = 0x0C;  // service action: report supported operation codes
    cdb[2] = 0x02;  // reporting options: one command with service action
    cdb[3] = 0x3B;  // requested operation code: WRITE BUFFER
    cdb::putBigEndian(&cdb[4], 0x0001, 2);
    cdb::putBigEndian(&cdb[6], allocationLength, 4);
    segmentSize = allocationLength;
    segmentOffset = 0;
}

} // namespace hal
