#include "velk/system/CachedSend.h"

#include <algorithm>
#include <cstring>

#include "velk/system/CommandCacheState.h"
#include "velk/system/CommandStatus.h"
#include "velk/system/DeviceAddress.h"
#include "velk/system/Direction.h"
#include "velk/system/ProtocolCommand.h"
#include "velk/system/SCSITransport.h"

namespace Core::SysMod {

namespace {

using Interface::SysMod::Command::BMICRequest;
using Interface::SysMod::Command::SCSIRequest;

// Opcode, selector, unit byte and index high byte.
unsigned long long bmicKey(const BMICRequest& request)
{
    return static_cast<unsigned long long>(request.bOpcode) |
           static_cast<unsigned long long>(request.u32Selector) << 8 |
           static_cast<unsigned long long>(request.bUnit) << 40 |
           static_cast<unsigned long long>(request.bIndexHigh) << 48;
}

// The device's 8 bytes in a SCSI key: those of its protocol address. A
// "BMIC:" logical drive, whose address has no hex bytes, takes the 8-byte
// address the transport sends it by, so that two logical drives of one
// controller never share a key.
void keyDeviceBytes(const std::string& address, uint8_t* bytes)
{
    DeviceAddress fields;
    ParseDeviceAddress(address, fields);
    const std::string& protocolAddress = fields[FieldProtocolAddress];
    if (protocolAddress.compare(0, 4, "BMIC") == 0) {
        const DecodedAddress decoded = DecodeProtocolAddress(protocolAddress);
        std::memcpy(bytes, decoded.deviceAddress, sizeof decoded.deviceAddress);
    } else {
        GetProtocolAddressBytes(address, bytes);
    }
}

// "S", the device's bytes, the command block without its transfer length.
_SCSI_KEY scsiKey(const std::string& address, const SCSIRequest& request)
{
    _SCSI_KEY key;
    key.bytes[0] = 'S';
    keyDeviceBytes(address, key.bytes + 1);
    uint8_t* cdb = key.bytes + 9;
    const std::size_t length = std::min<std::size_t>(request.u8CdbLength, 16);
    if (request.pCdb != nullptr) {
        std::memcpy(cdb, request.pCdb, length);
    }
    switch (length) {
    case 6: cdb[4] = 0; break;
    case 10: std::memset(cdb + 7, 0, 2); break;
    case 12: std::memset(cdb + 6, 0, 4); break;
    case 16: std::memset(cdb + 10, 0, 4); break;
    default: break;
    }
    return key;
}

std::string bytesOf(const void* data, uint32_t length)
{
    return data != nullptr ? std::string(static_cast<const char*>(data), length) : std::string();
}

// Only a reply the device gave without error is replayed.
template <typename Request>
bool storable(const Request& request)
{
    return request.bScsiStatus == 0 &&
           (request.wCommandStatus == CommandStatusSuccess || request.wCommandStatus == CommandStatusDataUnderrun ||
            request.wCommandStatus == CommandStatusDataOverrun);
}

// A hit: the requested length of the kept data; the kept statuses and sense
// when the kept data is exactly that long, else a clean overrun.
template <typename Request, typename Reply>
void replay(const Reply& reply, Request& request)
{
    if (request.pData != nullptr) {
        std::memcpy(request.pData, reply.data.data(), request.u32DataLength);
    }
    if (reply.data.size() == request.u32DataLength) {
        if (request.pSense != nullptr) {
            std::memcpy(request.pSense, reply.sense.data(), request.u32SenseLength);
        }
        request.bScsiStatus = reply.scsiStatus;
        request.wCommandStatus = reply.commandStatus;
    } else {
        if (request.pSense != nullptr) {
            std::memset(request.pSense, 0, request.u32SenseLength);
        }
        request.bScsiStatus = 0;
        request.wCommandStatus = CommandStatusDataOverrun;
    }
    request.i32LowLevelStatus = 0;
}

bool fits(const _BMIC_READ_CACHE& reply, const BMICRequest& request)
{
    return reply.data.size() >= request.u32DataLength && reply.sense.size() == request.u32SenseLength &&
           reply.lengthOverride == request.u32LengthOverride;
}

bool fits(const _SCSI_READ_CACHE& reply, const SCSIRequest& request)
{
    return reply.asked >= request.u32DataLength && reply.sense.size() == request.u32SenseLength;
}

// A SCSI hit moves the kept bytes up to the length asked, and answers with
// the kept statuses and sense when asked as the kept reply was, else as a
// clean overrun. The caller's bytes past those moved stay as they were.
uint32_t replayMoved(const _SCSI_READ_CACHE& reply, SCSIRequest& request)
{
    const uint32_t moved = std::min<uint32_t>(static_cast<uint32_t>(reply.data.size()), request.u32DataLength);
    if (request.pData != nullptr) {
        std::memcpy(request.pData, reply.data.data(), moved);
    }
    const bool asAsked = reply.asked == request.u32DataLength;
    if (request.pSense != nullptr) {
        if (asAsked) {
            std::memcpy(request.pSense, reply.sense.data(), request.u32SenseLength);
        } else {
            std::memset(request.pSense, 0, request.u32SenseLength);
        }
    }
    request.bScsiStatus = asAsked ? reply.scsiStatus : 0;
    request.wCommandStatus = asAsked ? reply.commandStatus : CommandStatusDataOverrun;
    request.i32LowLevelStatus = 0;
    return moved;
}

template <typename Request, typename Reply>
void keepReply(Reply& reply, const Request& request)
{
    reply.data = bytesOf(request.pData, request.u32DataLength);
    reply.sense = bytesOf(request.pSense, request.u32SenseLength);
    reply.scsiStatus = request.bScsiStatus;
    reply.commandStatus = request.wCommandStatus;
}

void keep(_BMIC_READ_CACHE& reply, const BMICRequest& request)
{
    keepReply(reply, request);
    reply.lengthOverride = request.u32LengthOverride;
}

void keep(_SCSI_READ_CACHE& reply, const SCSIRequest& request, uint32_t asked, uint32_t moved)
{
    keepReply(reply, request);
    reply.data.resize(std::min<std::size_t>(reply.data.size(), moved));
    reply.asked = asked;
}

enum class Plan {
    Bypass,  // no active entry, a non-read or a request that must not be looked up
    Served,  // answered from the entry
    Send,    // a miss: send, then keep the reply
};

// Under the lock: what the entry of the address does for the request. A
// non-read drops the entry's data. The key is made only for a read the
// entry may answer or keep; `key` holds it when the plan is Send.
template <typename Request, typename Key, typename Reply, typename MakeKey, typename Replay>
Plan lookUp(const std::string& address, Request& request, bool isRead, bool lookupDisabled, MakeKey makeKey,
            Key& key, Common::map<Key, Reply> _CACHE_STATE::*replies, uint64_t& generation, Replay replayKept)
{
    CommandCacheLock lock;
    _CACHE_STATE* entry = FindActiveCacheEntry(address);
    if (entry == nullptr) {
        return Plan::Bypass;
    }
    if (!isRead) {
        DropCacheEntryData(*entry);
        return Plan::Bypass;
    }
    if (lookupDisabled) {
        return Plan::Bypass;
    }
    key = makeKey();
    Common::map<Key, Reply>& kept = entry->*replies;
    const auto found = kept.lookup(key);
    if (found != kept.end() && fits(found->second, request)) {
        replayKept(found->second, request);
        return Plan::Served;
    }
    generation = entry->generation;
    return Plan::Send;
}

// Under the lock: keeps the reply, unless the entry was dropped or remade
// while the request was out.
template <typename Key, typename Reply, typename Keep>
void store(const std::string& address, const Key& key, Common::map<Key, Reply> _CACHE_STATE::*replies,
           uint64_t generation, Keep keepSent)
{
    CommandCacheLock lock;
    _CACHE_STATE* entry = FindActiveCacheEntry(address);
    if (entry == nullptr || entry->generation != generation) {
        return;
    }
    Reply reply;
    keepSent(reply);
    (entry->*replies).insertOrReplace(Common::pair<Key, Reply>(key, reply));
}

template <typename Request, typename Key, typename Reply, typename MakeKey, typename Send>
bool sendCached(const std::string& address, Request& request, bool isRead, bool lookupDisabled,
                bool storeDisabled, MakeKey makeKey, Common::map<Key, Reply> _CACHE_STATE::*replies, Send send)
{
    uint64_t generation = 0;
    Key key{};
    switch (lookUp(address, request, isRead, lookupDisabled, makeKey, key, replies, generation,
                   [](const Reply& reply, Request& served) { replay(reply, served); })) {
    case Plan::Served:
        return true;
    case Plan::Bypass:
        return send(address, request);
    case Plan::Send:
        break;
    }
    const bool delivered = send(address, request);
    if (delivered && !storeDisabled && storable(request)) {
        store(address, key, replies, generation, [&](Reply& reply) { keep(reply, request); });
    }
    return delivered;
}

}  // namespace

bool SendCachedBMICRequest(const std::string& address, BMICRequest& request, bool lookupDisabled,
                           bool storeDisabled)
{
    return sendCached(address, request, request.u32Direction == DirectionIn, lookupDisabled, storeDisabled,
                      [&] { return bmicKey(request); }, &_CACHE_STATE::bmicReplies, SendBMICRequest);
}

bool SendCachedSCSIRequest(const std::string& address, SCSIRequest& request, bool lookupDisabled,
                           bool storeDisabled, const DataInMoved& moved)
{
    const uint32_t asked = request.u32DataLength;
    uint32_t served = 0;
    uint64_t generation = 0;
    _SCSI_KEY key{};
    const Plan plan =
        lookUp(address, request, request.u32Direction == DirectionIn, lookupDisabled,
               [&] { return scsiKey(address, request); }, key, &_CACHE_STATE::scsiReplies, generation,
               [&](const _SCSI_READ_CACHE& reply, SCSIRequest& hit) { served = replayMoved(reply, hit); });
    if (plan == Plan::Served) {
        moved(served);
        return true;
    }
    uint32_t transferred = 0;
    const bool delivered = SendSCSIRequest(address, request, &transferred);
    const bool whole = delivered && moved(transferred);
    if (whole && plan == Plan::Send && !storeDisabled && storable(request)) {
        store(address, key, &_CACHE_STATE::scsiReplies, generation,
              [&](_SCSI_READ_CACHE& reply) { keep(reply, request, asked, transferred); });
    }
    return delivered;
}

}  // namespace Core::SysMod
