#include "platform/delayed_moves.h"

#include <memory>
#include <mutex>
#include <vector>

#include "platform/delayed_moves_testing.h"
#include "platform/error.h"
#include "scheduler.h"
#include "platform/file.h"
#include "sim/machine.h"

using plat::detail::noteCall;

namespace {

// The moves belong to the machine they were recorded on.
struct PendingMoves {
    std::mutex mutex;
    std::weak_ptr<const sim::Machine> machine;
    std::vector<plat::test::PendingMove> moves;

    // Lock held.
    std::vector<plat::test::PendingMove>& current() {
        const auto now = sim::currentMachine();
        const auto recorded = machine.lock();
        if (recorded != now) {
            moves.clear();
            machine = now;
        }
        return moves;
    }
};

PendingMoves& pending() {
    static PendingMoves instance;
    return instance;
}

std::u16string fullPath(LPCWSTR path) {
    WCHAR buffer[MAX_PATH];
    const DWORD length = GetFullPathNameW(path, MAX_PATH, buffer, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    return std::u16string(buffer, length);
}

} // namespace

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
    noteCall(__func__);
    if (existing == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((flags & MOVEFILE_DELAY_UNTIL_REBOOT) != 0) {
        if (GetFileAttributesW(existing) == INVALID_FILE_ATTRIBUTES) {
            return FALSE;
        }
        plat::test::PendingMove move{fullPath(existing), target == nullptr ? std::u16string() : fullPath(target),
                                     (flags & MOVEFILE_REPLACE_EXISTING) != 0};
        if (move.source.empty() || (target != nullptr && move.target.empty())) {
            SetLastError(ERROR_INVALID_NAME);
            return FALSE;
        }
        std::lock_guard<std::mutex> lock(pending().mutex);
        pending().current().push_back(std::move(move));
        return TRUE;
    }
    if (target == nullptr) {
        return DeleteFileW(existing);
    }
    if ((flags & MOVEFILE_REPLACE_EXISTING) != 0 && GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES &&
        fullPath(existing) != fullPath(target) && !DeleteFileW(target)) {
        return FALSE;
    }
    return MoveFileW(existing, target);
}

namespace plat::test {

std::vector<PendingMove> pendingMoves() {
    std::lock_guard<std::mutex> lock(pending().mutex);
    return pending().current();
}

void restartFiles() {
    std::vector<PendingMove> moves;
    {
        std::lock_guard<std::mutex> lock(pending().mutex);
        moves.swap(pending().current());
    }
    for (const auto& move : moves) {
        if (move.target.empty()) {
            DeleteFileW(move.source.c_str());
        } else {
            MoveFileExW(move.source.c_str(), move.target.c_str(), move.replace ? MOVEFILE_REPLACE_EXISTING : 0);
        }
    }
}

} // namespace plat::test
