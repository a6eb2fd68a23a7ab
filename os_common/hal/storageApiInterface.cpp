#include "os_common/hal/storageApiInterface.h"

#include <cstring>
#include <vector>

#include "os_common/hal/heartbeatStub.h"

namespace hal {

namespace {
constexpr const char* kQualifier = "::hal::STORAGE_API::";
constexpr uint32_t kEchoBufferLimit = 4096;
constexpr uint32_t kBlock = 512;
constexpr uint8_t kEchoBufferMode = 0x0A;
}  // namespace

StorageApiInterface::StorageApiInterface()
{
#define HAL_QUALIFY_IDENTIFIER(name)                  \
    name = std::string(kQualifier) + #name;           \
    symbols.emplace(#name, name);
    HAL_STORAGE_API_IDENTIFIERS(HAL_QUALIFY_IDENTIFIER)
#undef HAL_QUALIFY_IDENTIFIER
}

StorageApiInterface::~StorageApiInterface() = default;

bool StorageApiInterface::SCSI_WriteBuffer(const std::string& id, const uint8_t* buffer, uint32_t size, uint8_t mode,
                                           uint8_t modeSpecificBits, bool activate)
{
    HeartbeatStub heartbeat;
    return SCSI_WriteBuffer(id, buffer, size, mode, modeSpecificBits, activate, heartbeat);
}

bool StorageApiInterface::SCSI_EchoBufferTest(const std::string& id, uint32_t& size)
{
    if (size > kEchoBufferLimit) {
        size = kEchoBufferLimit;
    }
    size -= size % kBlock;
    if (size == 0) {
        return false;
    }
    const uint32_t tested = size;
    // First half: the read area; second half: the pattern written.
    std::vector<uint8_t> area(2 * static_cast<size_t>(tested), 'R');
    uint8_t* readArea = area.data();
    uint8_t* pattern = area.data() + tested;
    std::memset(pattern, 'W', tested);

    if (!SCSI_WriteBuffer(id, pattern, tested, kEchoBufferMode, 0, false)) {
        return false;
    }
    if (!SCSI_ReadBuffer(id, kEchoBufferMode, readArea, size)) {
        return false;
    }
    return std::memcmp(readArea, pattern, tested) == 0;
}

} // namespace hal
