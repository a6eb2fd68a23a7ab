// Share modes of the files open through CreateFileW, by file identity: a
// second open, or a delete or rename, that an open's share mode forbids fails
// with ERROR_SHARING_VIOLATION.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

#include "platform/types.h"

namespace plat::detail {

// A file's identity on the host.
struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
};

// The table's lock, held while an open is checked, made and registered.
std::unique_lock<std::mutex> lockShareModes();
// Whether an open of the file at host with access and share may join the
// file's opens (true when no such file exists). Lock held.
bool shareAllows(const std::string& host, DWORD access, DWORD share);
// Registers an open of fd for owner; false when it needs no entry (no data
// or delete access) or fd cannot be read. Lock held.
bool registerOpen(const void* owner, int fd, DWORD access, DWORD share, FileKey* key);
// Drops owner's entry (takes the lock).
void unregisterOpen(const void* owner, const FileKey& key);

} // namespace plat::detail
