/*
 * Builds the 16-byte vendor diagnostic CDBs that read and write the I2C boot-strap area. Each
 * setup checks its sizes, has build lay out the fixed device and bus bytes, and records the
 * segment size with a zero segment offset, which the request layer uses to slice the data buffer.
 */
#include "os_common/hal/command/qjDiagnosticFWBase.h"

#include "os_common/hal/command/cdbBytes.h"

namespace hal {

namespace {

constexpr uint16_t kMaximumSize = 2048;
constexpr uint8_t kI2CDevice = 0xD4;
constexpr uint8_t kI2CBus = 0x01;

}  // namespace

uint8_t QjDiagnosticFWBase::build(uint16_t firstWord, uint16_t secondWord, uint8_t byte8, uint8_t byte9)
{
    // Zeroing first leaves bytes 1 and 7 and 10 to 15 at 0. Setting byte 0 to the opcode is what
    // makes getCdb and getCdbLength report the CDB as built.
    cdb = {};
    cdb[0] = opcode;
    cdb::putLittleEndian16(&cdb[2], firstWord);
    cdb::putLittleEndian16(&cdb[4], secondWord);
    cdb[6] = 0x42;
    cdb[8] = byte8;
    cdb[9] = byte9;
    return cdb[9];
}

void ReadI2CDevice::setup(uint16_t size)
{
    // The parameter is a uint16_t, so callers can pass up to 65535. The range 1 to 2048 is
    // enforced here, so 0 and 2049 both throw.
    if (size < 1 || size > kMaximumSize) {
        throw InvalidCDBParametersException("..\\os_common\\hal\\command\\readI2CDevice", __LINE__)
            << "Size must be between 1 to 2048\n";
    }
    build(0, 0, kI2CDevice, kI2CBus);
    segmentSize = size;
    segmentOffset = 0;
}

void WriteI2CDevice::setup(uint16_t offset, uint16_t size)
{
    constexpr const char* kFile = "..\\os_common\\hal\\command\\writeI2CDevice";
    if (size < 1 || size > kMaximumSize) {
        throw InvalidCDBParametersException(kFile, __LINE__) << "Size must be between 1 to 2048\n";
    }
    if (offset >= kMaximumSize) {
        throw InvalidCDBParametersException(kFile, __LINE__) << "Offset must be between 0 to 2047\n";
    }
    // The device offset travels in CDB bytes 2-3 and the length in bytes 4-5. The segment offset
    // below is 0 because it indexes the caller's buffer, not the device.
    build(offset, size, kI2CDevice, kI2CBus);
    segmentSize = size;
    segmentOffset = 0;
}

} // namespace hal
