/*
 * Sends NVMe commands through the device and builds two fixed admin reads, IDENTIFY of the
 * controller and the health log page, whose data buffers live inside the command objects
 * themselves.
 */
#include "velk/commands/NVMECommand.h"

#include <cstring>

#include "velk/system/NVMEDevice.h"

namespace {

constexpr uint8_t kGetLogPage = 0x02;
constexpr uint8_t kIdentify = 0x06;
constexpr uint32_t kControllerDataStructure = 1;
constexpr uint32_t kHealthLog = 0x02;
constexpr uint32_t kAllNamespaces = 0xFFFFFFFF;
constexpr uint8_t kReadFill = 0x55;
constexpr uint32_t kDirectionIn = 0;

}  // namespace

bool NVMECommand::Execute(NVMEDevice& device)
{
    return device.Execute(*this);
}

bool NVMECommand::Send(NVMEDevice& device)
{
    request.u32Timeout = timeout;
    transferred = 0;
    // Execute is virtual, so a subclass's send path is used; a read also needs the device to
    // report exactly the length asked for, and only then is ProcessResponse run.
    const bool executed =
        Execute(device) && (request.u32Direction != kDirectionIn || transferred == request.u32DataLength);
    if (executed) {
        ProcessResponse();
    }
    return executed;
}

void NVMECommand::PrepareAdminRead(uint8_t opcode, uint32_t namespaceId, uint32_t dword10, uint8_t* buffer,
                                   uint32_t length)
{
    std::memset(buffer, kReadFill, length);
    const auto address = reinterpret_cast<uintptr_t>(buffer);
    request.u32Direction = kDirectionIn;
    request.u32QueueId = 0;
    request.u32Command[0] = opcode;
    request.u32Command[1] = namespaceId;
    // The buffer's address is split over dwords 6 and 7, low half first, beside the pData pointer
    // the transport gets.
    request.u32Command[6] = static_cast<uint32_t>(address);
    request.u32Command[7] = static_cast<uint32_t>(static_cast<uint64_t>(address) >> 32);
    request.u32Command[9] = length;
    request.u32Command[10] = dword10;
    request.pData = buffer;
    request.u32DataLength = length;
}

NVMEIdentifyController::NVMEIdentifyController()
{
    // Namespace 0 with dword 10 set to 1 asks for the controller data structure.
    PrepareAdminRead(kIdentify, 0, kControllerDataStructure, data, kLength);
}

// With 512 bytes, 512 / 4 - 1 = 127, so dword 10 is 0x007F0002: log 2 for all namespaces.
NVMEGetLogPage::NVMEGetLogPage()
{
    // Number of dwords less one in bits 16 to 27.
    PrepareAdminRead(kGetLogPage, kAllNamespaces, kHealthLog | (kLength / 4 - 1) << 16, data, kLength);
}
