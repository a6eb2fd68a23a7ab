// The auxiliary power-cycle request to the management processor, and the
// start-up step that sends it on request.
#include <array>
#include <cstdint>

#include "os_common/installer/ChannelPacket.h"
#include "os_common/installer/Installer.h"
#include "os_common/installer/InstallerGlobals.h"
#include "os_common/installer/InstallerExitException.h"
#include "os_common/logging/ComponentLogger.h"

namespace Ostrel {

namespace {

constexpr const char* kSourceFile = "..\\os_common\\installer\\installer";
constexpr int kPowerCycleTries = 3;

} // namespace

bool Installer::requestAuxPowerCycle()
{
    using namespace channel_packet;
    std::array<uint8_t, kPowerCycleBytes> request{};
    std::array<uint8_t, kPowerCycleBytes> response{};
    putWord(request.data(), 0, kPowerCycleBytes);
    putWord(request.data(), 4, kPowerCycleCommand);
    putDword(request.data(), 12, kPowerCycleArgument);
    const int32_t answer = exchangePacket(request.data(), response.data());

    // The request goes out with sequence 0; the counter numbers the requests
    // in the log only.
    putWord(request.data(), 2, static_cast<uint16_t>(channelSequence_));
    ++channelSequence_;
    putWord(request.data(), 6, 0);
    const unsigned stamped = sequence(request.data());
    const int32_t errorCode = static_cast<int32_t>(dword(response.data(), 8));
    logger_->print(ComponentLogger::maskEngineeringLog, "CMD:0x%02x LEN:0x%02x SEQ:%u RSP ERR:%d\n",
                   kPowerCycleCommand, kPowerCycleBytes, stamped, errorCode);
    if (answer == 0 && errorCode == 0) {
        logger_->print(ComponentLogger::maskHostLogAndConsole, "AUX Power Cycle request sent successfully.\r\n");
        return true;
    }
    if (answer == 0) {
        logger_->print(ComponentLogger::maskEngineeringLog, "CMD:0x%02x LEN:0x%02x SEQ:%u\n", kPowerCycleCommand,
                       kPowerCycleBytes, stamped);
        logger_->print(ComponentLogger::maskEngineeringLog, "AUX Power Cycle: ErrorCode = %d\n", errorCode);
    }
    logger_->print(ComponentLogger::maskHostLogAndConsole, "AUX Power Cycle request failed\n");
    return false;
}

bool Installer::tryAuxPowerCycle()
{
    for (int attempt = 0; channelReady_ && attempt < kPowerCycleTries; ++attempt) {
        const bool sent = requestAuxPowerCycle();
        logger_->print(ComponentLogger::maskEngineeringLog, "try #%d: Host Reset Aux Power Cycle request retunred %d\r\n",
                       attempt, sent ? 1 : 0);
        if (sent) {
            return true;
        }
    }
    return false;
}

void Installer::runAuxPowerCycle()
{
    if (tryAuxPowerCycle()) {
        logger_->print(ComponentLogger::maskHostLogAndConsole, "\r\nAUX Power Cycle request sent successfully.\r\n");
        throw NoFlashAttemptMadeException(kSourceFile, __LINE__) << "AUX Power Cycle request sent successfully.";
    }
    logger_->print(ComponentLogger::maskHostLogAndConsole, "\r\nCould not send AUX Power Cycle request.\r\n");
    logger_->print(ComponentLogger::maskHostLogAndConsole, "%s\r\n", manualPowerCycleAdvice.c_str());
    throw DependencyOrToolException(kSourceFile, __LINE__)
        << "AUX Power Cycle request failed. " << manualPowerCycleAdvice;
}

} // namespace Ostrel
