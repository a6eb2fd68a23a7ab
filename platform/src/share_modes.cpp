/*
 * Tracks, per file identity (device and inode), the access and share mode of each registered open,
 * so a new open can be checked against every one already standing on that file. A caller takes
 * lockShareModes, asks shareAllows with the host path, opens the file, then calls registerOpen
 * with the descriptor, all under that one lock so no other open can come in between.
 * unregisterOpen later takes the lock itself.
 */
#include "share_modes.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace plat::detail {
namespace {

// One registered open; owner is what unregisterOpen matches to find the entries it removes.
struct Open {
    const void* owner;
    DWORD access;
    DWORD share;
};

struct ShareTable {
    std::mutex mutex;
    std::map<std::pair<dev_t, ino_t>, std::vector<Open>> opens;
};

ShareTable& table() {
    // Allocated and never destroyed, so the table stays usable during static destruction.
    static auto* t = new ShareTable;
    return *t;
}

bool reads(DWORD access) { return (access & (GENERIC_READ | GENERIC_ALL)) != 0; }
bool writes(DWORD access) { return (access & (GENERIC_WRITE | GENERIC_ALL)) != 0; }
// Only GENERIC_ALL counts as delete access here.
bool deletes(DWORD access) { return (access & GENERIC_ALL) != 0; }

// Whether two opens may stand together: each one's access must be shared by the other.
bool compatible(DWORD accessA, DWORD shareA, DWORD accessB, DWORD shareB) {
    auto allowedBy = [](DWORD access, DWORD share) {
        return (!reads(access) || (share & FILE_SHARE_READ) != 0) &&
               (!writes(access) || (share & FILE_SHARE_WRITE) != 0) &&
               (!deletes(access) || (share & FILE_SHARE_DELETE) != 0);
    };
    // Checked both ways. Example: an existing GENERIC_READ open that shares only FILE_SHARE_READ,
    // and a new GENERIC_WRITE open: the old share lacks write, so the pair is refused.
    return allowedBy(accessA, shareB) && allowedBy(accessB, shareA);
}

bool needsEntry(DWORD access) { return reads(access) || writes(access) || deletes(access); }

} // namespace

std::unique_lock<std::mutex> lockShareModes() { return std::unique_lock<std::mutex>(table().mutex); }

bool shareAllows(const std::string& host, DWORD access, DWORD share) {
    struct stat st;
    // Opens with no data or delete access never conflict, and a path that cannot be stat'ed has no
    // entries to conflict with.
    if (!needsEntry(access) || ::stat(host.c_str(), &st) != 0) {
        return true;
    }
    auto it = table().opens.find({st.st_dev, st.st_ino});
    if (it == table().opens.end()) {
        return true;
    }
    return std::all_of(it->second.begin(), it->second.end(),
                       [&](const Open& o) { return compatible(access, share, o.access, o.share); });
}

bool registerOpen(const void* owner, int fd, DWORD access, DWORD share, FileKey* key) {
    struct stat st;
    // With no entry made there is no key to unregister later, hence false.
    if (!needsEntry(access) || ::fstat(fd, &st) != 0) {
        return false;
    }
    key->device = st.st_dev;
    key->inode = st.st_ino;
    table().opens[{st.st_dev, st.st_ino}].push_back(Open{owner, access, share});
    return true;
}

void unregisterOpen(const void* owner, const FileKey& key) {
    // Takes the lock itself, so calling this while holding lockShareModes would deadlock on the
    // non-recursive mutex.
    auto lock = lockShareModes();
    auto it = table().opens.find({key.device, key.inode});
    if (it == table().opens.end()) {
        return;
    }
    // Every entry of owner on this file is removed, and an emptied list is dropped so the map
    // keeps only files that still have opens.
    std::erase_if(it->second, [owner](const Open& o) { return o.owner == owner; });
    if (it->second.empty()) {
        table().opens.erase(it);
    }
}

} // namespace plat::detail
