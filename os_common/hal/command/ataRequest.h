#pragma once

#include <cstdint>

#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/hal/command/fixedLineException.h"
#include "velk/system/ATARequest.h"

namespace hal {

// The storage library's ATA request record, filled for one of the ATA
// commands the component sends and checked against that command. The
// record's sense pointer names its own 32-byte result area.
class AtaRequest : public Interface::SysMod::Command::ATARequest {
public:
    HAL_FIXED_LINE_EXCEPTION(UnsupportedCommandFeatureException, "Unsupported ATA command and/or feature values", 49)
    HAL_FIXED_LINE_EXCEPTION(InconsistentCountBufferSizeException,
                             "Inconsistent combination of count, buffer and size parameter values", 59)
    HAL_FIXED_LINE_EXCEPTION(InconsistentSizeDirectionException,
                             "Inconsistent combination of size and direction parameter values", 64)
    HAL_FIXED_LINE_EXCEPTION(CountExceedsSizeException, "Count parameter value exceeds size parameter value", 68)
    HAL_FIXED_LINE_EXCEPTION(UndefinedDataDirection, "Direction of data transfer undefined for command", 159)

    class ParameterValueTooLargeException : public RuntimeExceptionBase {
    public:
        ParameterValueTooLargeException(std::string file, int32_t line)
            : RuntimeExceptionBase("Parameter value too large for a 28b command", std::move(file), line)
        {
        }
    };

    static constexpr uint32_t kResultAreaLength = 32;
    static constexpr uint32_t kTimeoutSeconds = 30;

    // From task-file values. A 28-bit command carries LBA bits 27:24 in the
    // low nibble of the device register. DOWNLOAD MICROCODE's block count,
    // which the size must hold, is the count with LBA (7:0) as its high byte.
    AtaRequest(uint16_t command, uint16_t feature, uint64_t lba, uint16_t count, void* buffer, uint32_t size);
    // From an ATA PASS-THROUGH(16) CDB (16 bytes).
    AtaRequest(const uint8_t* cdb, void* buffer, uint32_t size);

    // The sense pointer names this object's own area: never copied.
    AtaRequest(const AtaRequest&) = delete;
    AtaRequest& operator=(const AtaRequest&) = delete;

    uint8_t resultArea[kResultAreaLength];

private:
    void fill(uint16_t command, uint16_t feature, uint64_t lba, uint16_t count, void* buffer, uint32_t size);
};

} // namespace hal
