/*
 * Implements MoveFileExW and keeps the moves flagged MOVEFILE_DELAY_UNTIL_REBOOT in one
 * process-wide record instead of doing them. Paths are stored in full form. The test hooks list
 * that record, and restartFiles takes its entries and carries each one out, deleting the source
 * when no target was given.
 */
#include "platform/delayed_moves.h"

#include <vector>

#include "platform/delayed_moves_testing.h"
#include "platform/error.h"
#include "scheduler.h"
#include "platform/file.h"
#include "machine_record.h"

using plat::detail::noteCall;

namespace {

plat::detail::MachineRecord<plat::test::PendingMove>& pending()
{
    static plat::detail::MachineRecord<plat::test::PendingMove> record;
    return record;
}

std::u16string fullPath(LPCWSTR path) {
    WCHAR buffer[MAX_PATH];
    const DWORD length = GetFullPathNameW(path, MAX_PATH, buffer, nullptr);
    // A path that fails to resolve or does not fit in MAX_PATH gives an empty string, which
    // MoveFileExW treats as an invalid name.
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
        // The source must exist when the move is recorded; the attribute call's own last error is
        // kept.
        if (GetFileAttributesW(existing) == INVALID_FILE_ATTRIBUTES) {
            return FALSE;
        }
        plat::test::PendingMove move{fullPath(existing), target == nullptr ? std::u16string() : fullPath(target),
                                     (flags & MOVEFILE_REPLACE_EXISTING) != 0};
        if (move.source.empty() || (target != nullptr && move.target.empty())) {
            SetLastError(ERROR_INVALID_NAME);
            return FALSE;
        }
        pending().add(std::move(move));
        return TRUE;
    }
    if (target == nullptr) {
        return DeleteFileW(existing);
    }
    // When both names resolve to the same full path, the target is not deleted first, so the call
    // goes straight to MoveFileW.
    if ((flags & MOVEFILE_REPLACE_EXISTING) != 0 && GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES &&
        fullPath(existing) != fullPath(target) && !DeleteFileW(target)) {
        return FALSE;
    }
    return MoveFileW(existing, target);
}

namespace plat::test {

std::vector<PendingMove> pendingMoves() {
    return pending().list();
}

void restartFiles() {
    for (const auto& move : pending().take()) {
        if (move.target.empty()) {
            DeleteFileW(move.source.c_str());
        } else {
            // Repeats the move without the delay flag so it happens now; the results of these
            // calls are not checked.
            MoveFileExW(move.source.c_str(), move.target.c_str(), move.replace ? MOVEFILE_REPLACE_EXISTING : 0);
        }
    }
}

} // namespace plat::test
