// The management-processor channel: the channel library, loaded from the
// system directory only, and the packet exchange over it.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "os_common/installer/Installer.h"
#include "os_common/installer/ChannelPacket.h"
#include "os_common/logging/ComponentLogger.h"
#include "platform/clock.h"
#include "platform/module.h"

namespace Ostrel {

namespace {

// The channel library's functions, as this component calls them.
struct ChannelLibrary {
    uint32_t (*initialize)(uint32_t flags) = nullptr;
    uint32_t (*create)(uint32_t flags, void** handle, uint32_t sendSlots, uint32_t sendBytes, uint32_t receiveSlots,
                       uint32_t receiveBytes, uint32_t reserved1, uint32_t reserved2) = nullptr;
    uint32_t (*send)(void* handle, const uint8_t* packet, uint32_t length, uint32_t* status,
                     uint32_t flags) = nullptr;
    uint32_t (*receive)(void* handle, uint8_t* buffer, uint32_t size, uint32_t* status,
                        const uint32_t* timeoutMs) = nullptr;
    const char* (*statusMessage)(uint32_t status) = nullptr;
    uint32_t (*close)(void* handle) = nullptr;
};

// Taken from the module loaded for the rest of the process.
ChannelLibrary library;

constexpr const char16_t* kLibraryName = u"BrlCi.dll";
constexpr int32_t kLibraryMissing = 1;
constexpr DWORD kLoadSettleMilliseconds = 500;
constexpr uint32_t kSendAttempts = 10;
constexpr int kReceiveAttempts = 4;
constexpr uint32_t kReceiveTimeoutMs = 20000;

template <class F>
bool take(HMODULE module, const char* name, F& function)
{
    function = reinterpret_cast<F>(GetProcAddress(module, name));
    return function != nullptr;
}

// Loads the channel library from the system directory and takes its
// functions; false when it is not there or lacks one of them.
bool loadLibrary()
{
    const HMODULE module = LoadLibraryExW(kLibraryName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module != nullptr && take(module, "BrlCiInitialize", library.initialize) &&
           take(module, "BrlCiCreate", library.create) && take(module, "BrlCiSend", library.send) &&
           take(module, "BrlCiRecv", library.receive) && take(module, "BrlCiStatusMessage", library.statusMessage) &&
           take(module, "BrlCiClose", library.close);
}

} // namespace

void Installer::openChannel()
{
    channelReady_ = false;
    channelSequence_ = 16;
    if (initializeChannel() != 0) {
        logger_->print(ComponentLogger::maskHostLogAndConsole, "Initialize Channel Interface failed.\r\n");
        return;
    }
    if (createChannel() != 0) {
        logger_->print(ComponentLogger::maskHostLogAndConsole, "Create Channel Interface failed\r\n");
        return;
    }
    channelReady_ = true;
}

int32_t Installer::initializeChannel()
{
    channelHandle_ = nullptr;
    const HMODULE probe = LoadLibraryExW(kLibraryName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (probe == nullptr) {
        logger_->print(ComponentLogger::maskEngineeringLog, "Setup is unable to load a setup DLL : BrlCi.dll missing\r\n");
        return kLibraryMissing;
    }
    logger_->print(ComponentLogger::maskEngineeringLog, "BrlCi.dll found\r\n");
    FreeLibrary(probe);
    Sleep(kLoadSettleMilliseconds);
    if (!loadLibrary()) {
        // A library of that name that cannot serve is as good as none.
        logger_->print(ComponentLogger::maskEngineeringLog, "Setup is unable to load a setup DLL : BrlCi.dll missing\r\n");
        return kLibraryMissing;
    }
    const int32_t status = static_cast<int32_t>(library.initialize(0));
    if (status == 0) {
        logger_->print(ComponentLogger::maskEngineeringLog, "Initialize the channel interface success.\r\n");
    } else {
        logger_->print(ComponentLogger::maskEngineeringLog, "Initialize the channel interface failed: %d\r\n", status);
    }
    return status;
}

int32_t Installer::createChannel()
{
    void* handle = nullptr;
    const int32_t status = static_cast<int32_t>(library.create(0, &handle, 2, 4096, 2, 4096, 0, 0));
    if (status != 0) {
        const char* message = library.statusMessage(static_cast<uint32_t>(status));
        logger_->print(ComponentLogger::maskEngineeringLog, "\nCIERROR: %s\r\n", message != nullptr ? message : "");
        return status;
    }
    channelHandle_ = handle;
    return 0;
}

int32_t Installer::sendPacket(const uint8_t* request)
{
    if (request == nullptr || channel_packet::length(request) < channel_packet::kHeaderBytes) {
        return channel_packet::kBadPacket;
    }
    uint32_t status = 0;
    for (uint32_t left = kSendAttempts; left >= 1; --left) {
        status = 0;
        library.send(channelHandle_, request, channel_packet::length(request), &status, 0);
        if (status != channel_packet::kSendAgain) {
            break;
        }
        logger_->print(ComponentLogger::maskEngineeringLog, "BrlCiSend failed with status %d, Re-try Send %d \n",
                       static_cast<int32_t>(status), static_cast<int32_t>(left));
        Sleep(0);
    }
    if (status == 0) {
        return 0;
    }
    logger_->print(ComponentLogger::maskEngineeringLog, "Send Command failed: status %d\n", static_cast<int32_t>(status));
    return static_cast<int32_t>(status);
}

int32_t Installer::receivePacket(uint8_t* response)
{
    if (response == nullptr) {
        return channel_packet::kBadPacket;
    }
    uint32_t status = 0;
    const uint32_t timeoutMs = kReceiveTimeoutMs;
    const uint32_t received =
        library.receive(channelHandle_, response, channel_packet::kPowerCycleBytes, &status, &timeoutMs);
    int32_t answer = static_cast<int32_t>(status);
    if (status == 0) {
        // A reply shorter than its header has no length field of its own:
        // what the buffer holds there is left from before.
        if (received >= channel_packet::kHeaderBytes && received >= channel_packet::length(response)) {
            return 0;
        }
        logger_->print(ComponentLogger::maskEngineeringLog,
                       "Recv: Runt packet (Header length = %d):(Return Length = %d)\n",
                       static_cast<int32_t>(channel_packet::length(response)), static_cast<int32_t>(received));
        answer = channel_packet::kRunt;
    }
    logger_->print(ComponentLogger::maskEngineeringLog, "Received Command failed: status %d\n", answer);
    return answer;
}

int32_t Installer::exchangePacket(uint8_t* request, uint8_t* response)
{
    char header[64];
    std::snprintf(header, sizeof header, "CMD:0x%02x LEN:0x%02x SEQ:%d\n", channel_packet::command(request),
                  channel_packet::length(request), channel_packet::sequence(request));
    const int32_t sent = sendPacket(request);
    if (sent != 0) {
        return sent;
    }
    for (int attempt = 0; attempt < kReceiveAttempts; ++attempt) {
        const int32_t answer = receivePacket(response);
        if (answer == 0) {
            if (channel_packet::sequence(response) == channel_packet::sequence(request)) {
                return 0;
            }
            logger_->print(ComponentLogger::maskEngineeringLog, "Out of sequence response (%04X/%04X)\n",
                           channel_packet::sequence(request), channel_packet::sequence(response));
            logger_->print(ComponentLogger::maskEngineeringLog, "%s", header);
        } else if (answer == channel_packet::kReceiveAgain) {
            logger_->print(ComponentLogger::maskEngineeringLog, "Retry %s", header);
            logger_->print(ComponentLogger::maskEngineeringLog, "Retrying Recv: %d\n", attempt);
        } else {
            return answer;
        }
    }
    return channel_packet::kNoValidResponse;
}

void Installer::closeChannel()
{
    if (!channelReady_ || channelHandle_ == nullptr) {
        return;
    }
    const int32_t status = static_cast<int32_t>(library.close(channelHandle_));
    if (status == 0) {
        // The library has released the handle; a second clean-up must not
        // hand it back.
        channelHandle_ = nullptr;
        logger_->print(ComponentLogger::maskEngineeringLog, "Connection to target Channel Interface closed.\n");
    } else {
        logger_->print(ComponentLogger::maskEngineeringLog, "Channel Interface close failed: %d\n", status);
    }
}

} // namespace Ostrel
