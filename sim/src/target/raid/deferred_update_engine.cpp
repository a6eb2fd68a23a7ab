// The scripts a controller keeps per drive: assembled from the write
// command's chunks, read back, their status word and status block, and
// taken out for a play.
#include "sim/deferred_update_engine.h"

#include <algorithm>

#include "../../scsi/bytes.h"

namespace sim {

DeferredUpdateEngine::DeferredUpdateEngine(DriveLookup drives) : drives_(std::move(drives)) {}

std::optional<DeferredUpdateRefusal> DeferredUpdateEngine::writeChunk(const DeferredUpdateKey& key, uint8_t count,
                                                                      uint8_t number,
                                                                      std::span<const uint8_t> chunk) {
    std::lock_guard<std::mutex> guard(mutex_);
    Drive& drive = state_[key];
    const auto refuse = [&drive](DeferredUpdateRefusal refusal) {
        drive.assembly = {};
        return refusal;
    };
    if (chunk.size() != kChunkSize) {
        return refuse(DeferredUpdateRefusal::ChunkSize);
    }
    if (count == 0 || number == 0 || number > count) {
        return refuse(DeferredUpdateRefusal::ChunkNumber);
    }
    Assembly& assembly = drive.assembly;
    if (number == 1) {
        assembly = {{}, count, 0};
    } else if (count != assembly.count || number != assembly.received + 1) {
        return refuse(DeferredUpdateRefusal::ChunkOrder);
    }
    assembly.bytes.insert(assembly.bytes.end(), chunk.begin(), chunk.end());
    assembly.received = number;
    if (number < count) {
        return std::nullopt;
    }
    DeferredUpdateCheck check = checkDeferredUpdateScript(assembly.bytes);
    if (!check.accepted()) {
        return refuse(*check.refusal);
    }
    assembly = {};
    drive.script = std::move(check.script);
    drive.status.reset();
    return std::nullopt;
}

std::vector<uint8_t> DeferredUpdateEngine::read(const DeferredUpdateKey& key, size_t length) const {
    std::vector<uint8_t> out(length, 0);
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = state_.find(key);
    if (found != state_.end() && found->second.script) {
        const std::vector<uint8_t>& bytes = found->second.script->bytes;
        std::copy_n(bytes.begin(), std::min(length, bytes.size()), out.begin());
    }
    return out;
}

std::optional<DeferredUpdatePlay> DeferredUpdateEngine::setStatus(const DeferredUpdateKey& key, uint32_t status) {
    std::optional<DeferredUpdateScript> script;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Drive& drive = state_[key];
        drive.status = status;
        if (status != kPending || !drive.script || !drive.script->immediate()) {
            return std::nullopt;
        }
        script = std::move(drive.script);
        state_.erase(key);
    }
    // Played without the lock: the play sleeps on the machine's clock.
    return play(key, *script);
}

std::vector<uint8_t> DeferredUpdateEngine::senseStatus(const DeferredUpdateKey& key) const {
    std::vector<uint8_t> out(kStatusSenseSize, 0);
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = state_.find(key);
    if (found == state_.end() || !found->second.script) {
        return out;
    }
    const DeferredUpdateScript& script = *found->second.script;
    std::span<const uint8_t> status = script.status();
    std::span<const uint8_t> request = script.request();
    std::copy(status.begin(), status.end(), out.begin());
    std::copy(request.begin(), request.end(), out.begin() + static_cast<std::ptrdiff_t>(status.size()));
    if (found->second.status) {
        constexpr size_t kStatusWord = 8;  // dwStatus in the status record
        scsi::putLittleEndian(out, kStatusWord, *found->second.status, 4);
    }
    return out;
}

std::vector<DeferredUpdatePlay> DeferredUpdateEngine::reboot() {
    std::vector<std::pair<DeferredUpdateKey, DeferredUpdateScript>> pending;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (auto at = state_.begin(); at != state_.end();) {
            Drive& drive = at->second;
            if (drive.script && drive.status == kPending) {
                pending.emplace_back(at->first, std::move(*drive.script));
                at = state_.erase(at);
                continue;
            }
            drive.assembly = {};  // a write the restart cut short is lost
            ++at;
        }
    }
    std::vector<DeferredUpdatePlay> plays;
    for (const auto& [key, script] : pending) {
        plays.push_back(play(key, script));
    }
    return plays;
}

} // namespace sim
