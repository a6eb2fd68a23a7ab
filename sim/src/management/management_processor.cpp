/*
 * Simulates a management-processor channel library: attachManagementProcessor resets the processor
 * and registers six entry points as a module when the machine has one. A caller initializes,
 * creates channels, sends requests, receives the replies queued for them and closes; each entry
 * point first asks the fault table about its call and records itself in the request log. Send
 * checks a packet and queues one fixed-size reply per accepted request; receive hands replies out
 * in order, applying delay, stray-sequence, status and short-answer faults. All state sits in one
 * Processor under its mutex, including counts of open channels and accepted power cycles.
 */
#include "sim/management_processor.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/thread.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "sim/modules.h"
#include "sim/request_log.h"
#include "../scsi/bytes.h"

namespace sim {
namespace {

using scsi::getLittleEndian;
using scsi::putLittleEndian;

// Packets start with an 8-byte header: a 2-byte length at 0, a 2-byte field at 2 that the reply
// echoes, a 2-byte command at 4, and 2 bytes at 6 that must be zero.
constexpr uint32_t kHeaderBytes = 8;
constexpr uint16_t kAuxPowerCycleCommand = 0x98;
constexpr uint32_t kAuxPowerCycleArgument = 2;
// Every reply has this size, which is also the smallest buffer a channel may declare.
constexpr uint32_t kReplyBytes = 16;

struct Reply {
    std::vector<uint8_t> bytes;
    bool powerCycle = false;  // the answer to an accepted power-cycle request
};

struct Channel {
    bool open = true;
    std::deque<Reply> replies;
};

struct Processor {
    std::mutex mutex;
    // Set by initialize and cleared by each attach; until then channel calls report
    // kNotInitialized.
    bool initialized = false;
    // Channels are kept after they close, so a stale handle is never
    // mistaken for a new channel.
    std::vector<std::unique_ptr<Channel>> channels;
    ManagementProcessorState state;
};

Processor& processor() {
    // Never destroyed, so the entry points stay usable during exit.
    static auto* p = new Processor;
    return *p;
}

// Mutex held. The open channel the handle names, or null.
Channel* channelOf(Processor& p, void* handle) {
    // A handle is the Channel's own address; the search covers every channel ever created and
    // skips closed ones.
    for (const std::unique_ptr<Channel>& c : p.channels) {
        if (c.get() == handle && c->open) {
            return c.get();
        }
    }
    return nullptr;
}

// Mutex held. Why the processor cannot take a call on the handle's channel
// (0 when it can); `channel` is that channel.
uint32_t reach(Processor& p, void* handle, Channel*& channel) {
    channel = channelOf(p, handle);
    // An uninitialized processor is reported before a bad handle.
    if (!p.initialized) {
        return channel_status::kNotInitialized;
    }
    return channel == nullptr ? channel_status::kBadHandle : channel_status::kSuccess;
}

// Counts the call with the faults and answers the one that hits it.
std::optional<FaultAction> faultFor(const char* command, RequestKind kind) {
    FaultSubject subject(kind);
    subject.object = kChannelLibrary;
    subject.command = command;
    // Each call counts as one request with the fault table, even when its arguments are then
    // rejected.
    return faults().onRequest(subject);
}

RequestRecord recordOf(const char* command, const std::optional<FaultAction>& fault) {
    RequestRecord record;
    record.timeMs = GetTickCount64();
    record.thread = GetCurrentThreadId();
    record.object = kChannelLibrary;
    record.command = command;
    // An empty fault string means no fault hit the call.
    record.fault = fault ? describe(*fault) : "";
    return record;
}

// The answer the processor queues for a request it received whole.
Reply replyTo(const std::vector<uint8_t>& request) {
    // The reply is 16 bytes: its length at 0, the request's bytes 2 and 3 copied to 2, the command
    // at 4 and a 4-byte status at 8, zero only for an accepted power cycle and kUnknownRequest
    // otherwise.
    const uint64_t command = getLittleEndian(request, 4, 2);
    Reply reply;
    reply.bytes.assign(kReplyBytes, 0);
    putLittleEndian(reply.bytes, 0, kReplyBytes, 2);
    putLittleEndian(reply.bytes, 2, getLittleEndian(request, 2, 2), 2);
    putLittleEndian(reply.bytes, 4, command, 2);
    // A power cycle is accepted only from a request exactly 16 bytes long with that command, zero
    // in bytes 8 to 11 and kAuxPowerCycleArgument in bytes 12 to 15.
    reply.powerCycle = command == kAuxPowerCycleCommand && request.size() == kReplyBytes &&
                       getLittleEndian(request, 8, 4) == 0 && getLittleEndian(request, 12, 4) == kAuxPowerCycleArgument;
    putLittleEndian(reply.bytes, 8, reply.powerCycle ? 0 : kUnknownRequest, 4);
    return reply;
}

uint32_t brlCiInitialize(uint32_t flags) {
    const std::optional<FaultAction> fault = faultFor("BrlCiInitialize", RequestKind::ChannelSetup);
    uint32_t status = channel_status::kSuccess;
    // A return-code fault replaces the call: flags go unchecked and the processor stays as it was.
    if (fault && fault->kind == FaultAction::Kind::ReturnCode) {
        status = fault->error;
    } else if (flags != 0) {
        status = channel_status::kBadArgument;
    } else {
        Processor& p = processor();
        std::lock_guard<std::mutex> guard(p.mutex);
        p.initialized = true;
    }
    requestLog().record(recordOf("BrlCiInitialize", fault));
    return status;
}

uint32_t brlCiCreate(uint32_t flags, void** handle, uint32_t sendSlots, uint32_t sendBytes, uint32_t receiveSlots,
                     uint32_t receiveBytes, uint32_t reserved1, uint32_t reserved2) {
    // Slots 1 to 16 and bytes 16 to 65536 per direction: (4, 16) passes, while (0, 16) or (4, 8)
    // fail.
    auto inRange = [](uint32_t slots, uint32_t bytes) {
        return slots >= 1 && slots <= 16 && bytes >= kReplyBytes && bytes <= 65536;
    };
    const bool valid = flags == 0 && handle != nullptr && inRange(sendSlots, sendBytes) &&
                       inRange(receiveSlots, receiveBytes) && reserved1 == 0 && reserved2 == 0;
    // Arguments are checked first, yet a return-code fault still wins over bad ones.
    const std::optional<FaultAction> fault = faultFor("BrlCiCreate", RequestKind::ChannelSetup);
    uint32_t status = channel_status::kSuccess;
    if (fault && fault->kind == FaultAction::Kind::ReturnCode) {
        status = fault->error;
    } else if (!valid) {
        status = channel_status::kBadArgument;
    } else {
        Processor& p = processor();
        std::lock_guard<std::mutex> guard(p.mutex);
        if (!p.initialized) {
            status = channel_status::kNotInitialized;
        } else {
            p.channels.push_back(std::make_unique<Channel>());
            *handle = p.channels.back().get();
            ++p.state.openChannels;
        }
    }
    requestLog().record(recordOf("BrlCiCreate", fault));
    return status;
}

uint32_t brlCiSend(void* handle, const uint8_t* packet, uint32_t length, uint32_t* status, uint32_t flags) {
    const std::optional<FaultAction> fault = faultFor("BrlCiSend", RequestKind::ChannelSend);
    RequestRecord record = recordOf("BrlCiSend", fault);
    record.inputLength = length;
    // A short answer: the packet reaches the processor that many bytes short
    // of its length field (a runt), which it drops without a reply.
    const uint32_t cut = fault && fault->kind == FaultAction::Kind::ShortAnswer ? std::min(fault->bytes, length) : 0;
    if (packet != nullptr) {
        record.dataOut = Payload::of({packet, length - cut});
        record.residual = cut;
    }
    if (fault && fault->kind == FaultAction::Kind::Delay) {
        // The delay happens before any check and outside the lock.
        Sleep(fault->milliseconds);
    }
    // A packet under 8 bytes becomes an empty request and is rejected below, as is one whose
    // length field differs from length or whose bytes 6 and 7 are not zero.
    const std::vector<uint8_t> request =
        packet != nullptr && length >= kHeaderBytes ? std::vector<uint8_t>(packet, packet + length) : std::vector<uint8_t>();
    uint32_t answer = channel_status::kSuccess;
    if (fault && fault->kind == FaultAction::Kind::ReturnCode) {
        answer = fault->error;
    } else if (request.empty() || flags != 0 || getLittleEndian(request, 0, 2) != length ||
               getLittleEndian(request, 6, 2) != 0) {
        answer = channel_status::kBadArgument;
    } else {
        Processor& p = processor();
        std::lock_guard<std::mutex> guard(p.mutex);
        Channel* channel = nullptr;
        answer = reach(p, handle, channel);
        // A cut packet is accepted but queues no reply, so a later receive times out unless an
        // earlier reply is still queued.
        if (answer == channel_status::kSuccess && cut == 0) {
            channel->replies.push_back(replyTo(request));
        }
    }
    requestLog().record(std::move(record));
    if (status != nullptr) {
        *status = answer;
    }
    // On success the bytes sent, length minus the cut; otherwise 0, with the reason only in
    // status.
    return answer == channel_status::kSuccess ? length - cut : 0;
}

uint32_t brlCiRecv(void* handle, uint8_t* buffer, uint32_t size, uint32_t* status, const uint32_t* timeoutMs) {
    const std::optional<FaultAction> fault = faultFor("BrlCiRecv", RequestKind::ChannelReceive);
    using Kind = FaultAction::Kind;
    RequestRecord record = recordOf("BrlCiRecv", fault);
    record.outputLength = size;
    uint32_t answer = channel_status::kSuccess;
    uint32_t received = 0;
    std::optional<Reply> reply;
    if (fault && fault->kind == Kind::ReturnCode) {
        answer = fault->error;  // the reply, if any, waits for the next receive
    } else if (buffer == nullptr || size < kHeaderBytes || timeoutMs == nullptr) {
        answer = channel_status::kBadArgument;
    } else {
        const uint32_t delay = fault && fault->kind == Kind::Delay ? fault->milliseconds : 0;
        Processor& p = processor();
        std::unique_lock<std::mutex> guard(p.mutex);
        Channel* channel = nullptr;
        answer = reach(p, handle, channel);
        const bool reached = answer == channel_status::kSuccess;
        // With no reply queued, or a delay at least as long as the timeout, the call sleeps the
        // whole timeout unlocked and the reply stays queued: timeout 500 with delay 500 times out,
        // while delay 499 answers after 499 ms.
        if (reached && (channel->replies.empty() || delay >= *timeoutMs)) {
            guard.unlock();
            Sleep(*timeoutMs);
            answer = channel_status::kTimedOut;
        } else if (reached) {
            if (fault && fault->kind == Kind::WrongSequence) {
                // A stray reply comes first; the right one stays queued.
                reply = channel->replies.front();
                // The copy's field at 2 goes up by one, 0xFFFF wrapping to 0, and the copy never
                // counts as a power cycle.
                putLittleEndian(reply->bytes, 2, (getLittleEndian(reply->bytes, 2, 2) + 1) & 0xFFFF, 2);
                reply->powerCycle = false;
            } else {
                reply = std::move(channel->replies.front());
                channel->replies.pop_front();
            }
            if (fault && fault->kind == Kind::CommandStatus) {
                // The fault's error replaces the status at 8, so the reply no longer counts as a
                // power cycle.
                putLittleEndian(reply->bytes, 8, fault->error, 4);
                reply->powerCycle = false;
            }
            const uint32_t cut = fault && fault->kind == Kind::ShortAnswer ? fault->bytes : 0;
            // A cut of 4 lets 12 bytes arrive and a cut of 20 none; size then caps it, so size 10
            // receives 10, and the rest of a dequeued reply is lost.
            const uint32_t arriving = kReplyBytes - std::min<uint32_t>(cut, kReplyBytes);
            received = std::min<uint32_t>(size, arriving);
            // Power cycles are counted when their reply is handed out, not when the request is
            // sent.
            if (reply->powerCycle) {
                ++p.state.auxPowerCycles;
            }
            // The reply is already out of the queue, so the delay runs unlocked and other callers
            // go on.
            guard.unlock();
            Sleep(delay);
            std::memcpy(buffer, reply->bytes.data(), received);
            record.dataIn = Payload::of({buffer, received});
        }
    }
    record.transferLength = received;
    requestLog().record(std::move(record));
    if (status != nullptr) {
        *status = answer;
    }
    return received;
}

const char* brlCiStatusMessage(uint32_t status) {
    switch (status) {
    case channel_status::kSuccess:
        return "Success";
    case channel_status::kNotInitialized:
        return "Channel interface not initialized";
    case channel_status::kBadArgument:
        return "Invalid argument";
    case channel_status::kBadHandle:
        return "Invalid channel handle";
    case channel_status::kTimedOut:
        return "Timed out waiting for a response";
    case 20:
        return "Channel busy, send again";
    case 21:
        return "Response pending, receive again";
    default:
        return "Unknown channel status";
    }
}

// Closing discards the queued replies; a second close on the same handle gives kBadHandle, as
// channelOf skips closed channels.
uint32_t brlCiClose(void* handle) {
    const std::optional<FaultAction> fault = faultFor("BrlCiClose", RequestKind::ChannelSetup);
    uint32_t status = channel_status::kSuccess;
    if (fault && fault->kind == FaultAction::Kind::ReturnCode) {
        status = fault->error;
    } else {
        Processor& p = processor();
        std::lock_guard<std::mutex> guard(p.mutex);
        Channel* channel = channelOf(p, handle);
        if (channel == nullptr) {
            status = channel_status::kBadHandle;
        } else {
            channel->open = false;
            channel->replies.clear();
            --p.state.openChannels;
        }
    }
    requestLog().record(recordOf("BrlCiClose", fault));
    return status;
}

// Casts any function to the untyped pointer the module table takes; a caller must cast it back to
// its exact type before calling.
template <class F>
void (*procedure(F* f))() {
    return reinterpret_cast<void (*)()>(f);
}

} // namespace

void attachManagementProcessor(const Machine& machine) {
    {
        Processor& p = processor();
        std::lock_guard<std::mutex> guard(p.mutex);
        // Each attach starts afresh: handles from before answer kBadHandle, counters go to zero,
        // and initialize must be called again.
        p.initialized = false;
        for (const std::unique_ptr<Channel>& c : p.channels) {
            c->open = false;
        }
        p.state = {};
    }
    if (!machine.managementProcessor) {
        // A machine without a management processor leaves no channel library registered.
        unregisterModule(kChannelLibrary);
        return;
    }
    registerModule(kChannelLibrary, {
                                {"BrlCiInitialize", procedure(brlCiInitialize)},
                                {"BrlCiCreate", procedure(brlCiCreate)},
                                {"BrlCiSend", procedure(brlCiSend)},
                                {"BrlCiRecv", procedure(brlCiRecv)},
                                {"BrlCiStatusMessage", procedure(brlCiStatusMessage)},
                                {"BrlCiClose", procedure(brlCiClose)},
                            });
}

// Returns a copy taken under the lock.
ManagementProcessorState managementProcessorState() {
    Processor& p = processor();
    std::lock_guard<std::mutex> guard(p.mutex);
    return p.state;
}

} // namespace sim
