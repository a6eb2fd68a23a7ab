/*
 * Implements the Windows file calls on host POSIX files. Each path is mapped to a host path and
 * checked against Windows rules (existence, file versus folder, disposition, share modes). It is
 * then served by open, read, write, lseek, unlink, rename or mkdir, with errno turned into Windows
 * codes. Opened files become handles in the scheduler's table, added under its mutex, and
 * CreateFileW files also hold a share-mode entry that later opens, deletes, copies and moves are
 * checked against. Reads and writes consult the simulated fault table, and the ANSI calls convert
 * to UTF-16 and forward.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "file_objects.h"
#include "path_mapping.h"
#include "platform/error.h"
#include "share_modes.h"
#include "platform/thread.h"
#include "sim/device_control.h"
#include "sim/faults.h"
#include "text.h"

using plat::detail::DeviceObjectHandle;
using plat::detail::FileObject;
using plat::detail::MappedPath;
using plat::detail::noteCall;
using plat::detail::Object;
using plat::detail::ObjectRef;
using plat::detail::Scheduler;

namespace plat::detail {

// A handle of another kind and a failed fstat both report ERROR_INVALID_HANDLE.
bool statOpenFile(HANDLE file, struct stat& status) {
    ObjectRef ref(file, Object::Kind::File);
    if (!ref || ::fstat(ref.as<FileObject>()->fd, &status) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

// Several POSIX errors fold into one code: permission, read-only file system and is-a-directory
// failures all become ERROR_ACCESS_DENIED. Any errno not listed becomes ERROR_GEN_FAILURE.
DWORD errorFromErrno(int error) {
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EIO:
        return ERROR_IO_DEVICE;
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace plat::detail

namespace {

namespace fs = std::filesystem;

// True when the folder that would contain host exists; for "/a/b/c.txt" it tests "/a/b". Callers
// use it to tell ERROR_FILE_NOT_FOUND from ERROR_PATH_NOT_FOUND and to refuse creating a file in a
// missing folder.
bool parentExists(const std::string& host) {
    const fs::path parent = fs::path(host).parent_path();
    std::error_code ec;
    return fs::is_directory(parent, ec);
}

// Maps a path for an operation on an existing or new file; sets the last
// error when it cannot.
bool mapForUse(LPCWSTR path, MappedPath* out) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *out = plat::detail::mapPath(path);
    if (out->error != ERROR_SUCCESS) {
        SetLastError(out->error);
        return false;
    }
    return true;
}

// The error for a path that does not exist: a missing file, or a missing folder on the way.
DWORD missingError(const MappedPath& mapped) {
    return parentExists(mapped.host) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Maps the path of an existing file or folder for an operation on it; sets
// the last error when the thread may do no I/O or the path names nothing.
bool mapExisting(LPCWSTR path, MappedPath* out) {
    if (!plat::mayPerformIo() || !mapForUse(path, out)) {
        return false;
    }
    if (!out->exists) {
        SetLastError(missingError(*out));
        return false;
    }
    return true;
}

// A volume's object ("Volume{…}" or a drive "C:", after the "\\?\" or
// "\\.\" prefix) rather than a disk's or an adapter's.
bool namesVolume(std::string name) {
    // Lower-cases a copy so that "VOLUME{" and "C:" match as well. Exactly two characters ending
    // in ':' count as a drive.
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return (name.size() == 2 && name[1] == ':') || name.starts_with("volume{");
}

// A device object opens only as it exists, and a volume only shared for
// writing (the system keeps it open for writing); disks and adapters do not
// check share modes.
HANDLE openDeviceObject(const std::u16string& name, DWORD access, DWORD share, DWORD disposition) {
    const std::string text = plat::detail::utf16ToUtf8(name);
    // Any disposition other than OPEN_EXISTING is refused before the object is looked up.
    if (disposition != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    DWORD error = ERROR_SUCCESS;
    auto object = sim::openDeviceObject(text, &error);
    if (!object) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    // The share check comes after the lookup, so a missing volume reports the lookup's error
    // rather than a sharing violation.
    if (namesVolume(text) && (share & FILE_SHARE_WRITE) == 0) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    Scheduler& s = Scheduler::instance();
    // addHandle is called under the scheduler's mutex, as on every handle-creating path in this
    // file.
    Scheduler::Lock lock(s.mutex());
    return s.addHandle(new DeviceObjectHandle(std::move(*object), access));
}

bool isDirectory(const std::string& host) {
    struct stat st;
    // stat follows symlinks, so a link to a folder counts as a folder.
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file open through CreateFileW, holding its share-mode entry.
struct SharedFileObject : FileObject {
    SharedFileObject(int fd, std::string host) : FileObject(fd, false, std::move(host)) {}
    ~SharedFileObject() override {
        // The share-mode entry is removed when the object is destroyed, and only if registerOpen
        // accepted it.
        if (registered) {
            plat::detail::unregisterOpen(this, key);
        }
    }
    plat::detail::FileKey key;
    bool registered = false;
};

// "NUL" in any folder: the null device, which reads nothing and takes every write.
HANDLE openNullDevice(DWORD access) {
    // GENERIC_ALL counts as write and opens the device read-write. This handle is never registered
    // for share modes.
    const bool write = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    const int fd = ::open("/dev/null", (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(plat::detail::errorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    Scheduler& s = Scheduler::instance();
    Scheduler::Lock lock(s.mutex());
    return s.addHandle(new FileObject(fd, false, "/dev/null"));
}

// Whether every open of host shares the access asked; sets
// ERROR_SHARING_VIOLATION when one does not.
bool shareAllowsNow(const std::string& host, DWORD access, DWORD share) {
    // The share-mode lock is held for the check only and is released on return.
    auto lock = plat::detail::lockShareModes();
    if (plat::detail::shareAllows(host, access, share)) {
        return true;
    }
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
}

} // namespace

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                   HANDLE) {
    noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return INVALID_HANDLE_VALUE;
    }
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    MappedPath mapped = plat::detail::mapPath(path);
    // Device object names and NUL are routed before the mapping error is checked, so they open
    // even when mapPath reports an error for them.
    if (mapped.objectName) {
        return openDeviceObject(mapped.object, access, share, disposition);
    }
    if (mapped.device == u"NUL") {
        return openNullDevice(access);
    }
    if (mapped.error != ERROR_SUCCESS) {
        SetLastError(mapped.error);
        return INVALID_HANDLE_VALUE;
    }
    // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS and a disposition that neither creates
    // nor truncates. It opens read-only and takes no share-mode entry.
    if (mapped.exists && isDirectory(mapped.host)) {
        if ((flags & FILE_FLAG_BACKUP_SEMANTICS) == 0 || disposition == CREATE_NEW ||
            disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        const int fd = ::open(mapped.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            SetLastError(plat::detail::errorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
        Scheduler& s = Scheduler::instance();
        Scheduler::Lock lock(s.mutex());
        return s.addHandle(new FileObject(fd, true, mapped.host));
    }
    int oflags = O_CLOEXEC;
    // GENERIC_ALL sets both flags and gives O_RDWR. Access with neither read nor write bits set
    // falls back to O_RDONLY.
    const bool read = (access & (GENERIC_READ | GENERIC_ALL)) != 0;
    const bool write = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    oflags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW:
        if (mapped.exists) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        // O_EXCL also fails the open if the file appears between the existence check and the open;
        // errno then maps that to ERROR_ALREADY_EXISTS.
        oflags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        oflags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        if (!mapped.exists) {
            SetLastError(missingError(mapped));
            return INVALID_HANDLE_VALUE;
        }
        break;
    case OPEN_ALWAYS:
        oflags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        if (!mapped.exists) {
            SetLastError(missingError(mapped));
            return INVALID_HANDLE_VALUE;
        }
        if (!write) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        oflags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // This covers creating dispositions on a missing file. Without the parent folder the open
    // would fail with ENOENT, which maps to ERROR_FILE_NOT_FOUND, so the Windows error is set here
    // instead.
    if (!mapped.exists && !parentExists(mapped.host)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Checked before the open, which may cut the file; held until it is registered.
    auto shareLock = plat::detail::lockShareModes();
    if (!plat::detail::shareAllows(mapped.host, access, share)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    const int fd = ::open(mapped.host.c_str(), oflags, 0666);
    if (fd < 0) {
        SetLastError(plat::detail::errorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    auto* object = new SharedFileObject(fd, mapped.host);
    // If registerOpen returns false the handle still opens, and the destructor then skips
    // unregistering.
    object->registered = plat::detail::registerOpen(object, fd, access, share, &object->key);
    // The share lock is released before the scheduler lock is taken, so this path never holds both
    // at once.
    shareLock.unlock();
    Scheduler& s = Scheduler::instance();
    Scheduler::Lock lock(s.mutex());
    HANDLE handle = s.addHandle(object);
    // Like Windows: success, but say that an existing file was opened or replaced.
    SetLastError(mapped.exists && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return handle;
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                   DWORD flags, HANDLE templateFile) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::u16string wide = plat::detail::ansiToUtf16(path);
    // The UTF-16 copy lives in this frame for the whole CreateFileW call.
    return CreateFileW(wide.c_str(), access, share, sa, disposition, flags, templateFile);
}

namespace {

// Moves size bytes between the file behind a handle and a buffer, one step
// (a read or a write of what is left) at a time; stops early at the file's end.
template <class Step>
BOOL transfer(HANDLE file, const void* buffer, DWORD size, DWORD* transferred, const char* command, Step step) {
    // The count is zeroed first, so every early failure reports no bytes.
    if (transferred != nullptr) {
        *transferred = 0;
    }
    if (!plat::mayPerformIo()) {
        return FALSE;
    }
    ObjectRef ref(file, Object::Kind::File);
    // A folder handle cannot be read or written and gives ERROR_ACCESS_DENIED; a bad or wrong-kind
    // handle gives ERROR_INVALID_HANDLE.
    if (!ref || ref.as<FileObject>()->directory) {
        SetLastError(ref ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (buffer == nullptr && size > 0) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    // A file fault cuts the call short and fails it with its error.
    size_t limit = size;
    std::optional<sim::FaultAction> fault;
    // Faults are matched against the file's Windows path, converted back from the host path.
    const std::string path = plat::detail::utf16ToUtf8(plat::detail::hostToWindows(ref.as<FileObject>()->host));
    if (sim::faults().namesObject(path)) {
        sim::FaultSubject subject(sim::RequestKind::FileCall);
        subject.object = path;
        subject.command = command;
        fault = sim::faults().onRequest(subject);
        if (fault && fault->kind == sim::FaultAction::Kind::ShortAnswer) {
            // A ShortAnswer fault withholds fault->bytes from the end. With size 100 and bytes 30,
            // at most 70 bytes move; with bytes of 100 or more, none move. Any other fault kind is
            // dropped and the call proceeds normally.
            limit = size > fault->bytes ? size - fault->bytes : 0;
        } else {
            fault.reset();
        }
    }
    size_t done = 0;
    // Loops because read and write may move fewer bytes than asked. A return of 0 (end of file on
    // a read) ends the loop early and still succeeds.
    while (done < limit) {
        const ssize_t n = step(ref.as<FileObject>()->fd, done, limit - done);
        if (n < 0) {
            // An interrupted call is retried from the same offset.
            if (errno == EINTR) {
                continue;
            }
            // EBADF means the descriptor was not opened for this direction, such as writing a
            // handle opened with GENERIC_READ only, so it becomes ERROR_ACCESS_DENIED.
            SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : plat::detail::errorFromErrno(errno));
            return FALSE;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (transferred != nullptr) {
        *transferred = static_cast<DWORD>(done);
    }
    // Under a fault the bytes actually moved are still reported. The call then fails with the
    // fault's error, or with ERROR_GEN_FAILURE when the fault has none.
    if (fault) {
        SetLastError(fault->error != 0 ? fault->error : ERROR_GEN_FAILURE);
        return FALSE;
    }
    return TRUE;
}

} // namespace

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, LPOVERLAPPED) {
    noteCall(__func__);
    // The lambda receives the count already moved, so each step continues in the buffer where the
    // last one stopped.
    return transfer(file, buffer, toRead, read, "ReadFile", [buffer](int fd, size_t offset, size_t count) {
        return ::read(fd, static_cast<char*>(buffer) + offset, count);
    });
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, DWORD* written, LPOVERLAPPED) {
    noteCall(__func__);
    return transfer(file, buffer, toWrite, written, "WriteFile", [buffer](int fd, size_t offset, size_t count) {
        return ::write(fd, static_cast<const char*>(buffer) + offset, count);
    });
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method) {
    noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return FALSE;
    }
    ObjectRef ref(file, Object::Kind::File);
    if (!ref) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int fd = ref.as<FileObject>()->fd;
    const off_t current = ::lseek(fd, 0, SEEK_CUR);
    // Finding the end with lseek moves the file pointer, so a negative target first restores the
    // saved position, then fails. For example, size 10 with FILE_END and distance -15 gives -5 and
    // is refused.
    const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? current : ::lseek(fd, 0, SEEK_END);
    if (base + distance.QuadPart < 0) {
        ::lseek(fd, current, SEEK_SET);
        SetLastError(ERROR_NEGATIVE_SEEK);
        return FALSE;
    }
    const off_t position = ::lseek(fd, static_cast<off_t>(base + distance.QuadPart), SEEK_SET);
    if (position < 0) {
        SetLastError(plat::detail::errorFromErrno(errno));
        return FALSE;
    }
    if (newPosition != nullptr) {
        newPosition->QuadPart = position;
    }
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
    LARGE_INTEGER move;
    if (distanceHigh != nullptr) {
        // The high part supplies bits 32 to 63, and distance, cast to DWORD, supplies the low 32
        // bits without sign extension: high 1 and low -1 give 0x1FFFFFFFF. Without a high part,
        // distance is sign-extended, so -1 moves back one byte.
        move.QuadPart = (static_cast<LONGLONG>(*distanceHigh) << 32) | static_cast<DWORD>(distance);
    } else {
        move.QuadPart = distance;
    }
    LARGE_INTEGER position;
    if (!SetFilePointerEx(file, move, &position, method)) {
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh != nullptr) {
        *distanceHigh = position.HighPart;
    }
    // Success clears the last error so a position whose low part equals INVALID_SET_FILE_POINTER
    // can be told from a failure.
    SetLastError(ERROR_SUCCESS);
    return position.LowPart;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
    noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return FALSE;
    }
    struct stat st;
    if (!plat::detail::statOpenFile(file, st)) {
        return FALSE;
    }
    size->QuadPart = st.st_size;
    return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        return INVALID_FILE_SIZE;
    }
    if (sizeHigh != nullptr) {
        *sizeHigh = static_cast<DWORD>(size.HighPart);
    }
    // As in SetFilePointer, clearing the error separates a real size whose low part is
    // INVALID_FILE_SIZE from a failure.
    SetLastError(ERROR_SUCCESS);
    return size.LowPart;
}

BOOL FlushFileBuffers(HANDLE file) {
    noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return FALSE;
    }
    ObjectRef ref(file, Object::Kind::File);
    if (!ref) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ::fsync(ref.as<FileObject>()->fd);
    return TRUE;
}

BOOL SetEndOfFile(HANDLE file) {
    noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return FALSE;
    }
    ObjectRef ref(file, Object::Kind::File);
    if (!ref) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const int fd = ref.as<FileObject>()->fd;
    // Truncates or extends the file to the current pointer position.
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(fd, position) != 0) {
        SetLastError(plat::detail::errorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
    noteCall(__func__);
    MappedPath mapped;
    if (!mapExisting(path, &mapped)) {
        return FALSE;
    }
    if (isDirectory(mapped.host)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Deletion is checked as an open asking GENERIC_ALL while sharing read, write and delete.
    if (!shareAllowsNow(mapped.host, GENERIC_ALL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
        return FALSE;
    }
    if (::unlink(mapped.host.c_str()) != 0) {
        SetLastError(plat::detail::errorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
    noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return FALSE;
    }
    MappedPath from;
    MappedPath to;
    if (!mapForUse(existing, &from) || !mapForUse(target, &to)) {
        return FALSE;
    }
    // A folder as source gives ERROR_ACCESS_DENIED; a missing source gives the file- or
    // path-not-found error from missingError.
    if (!from.exists || isDirectory(from.host)) {
        SetLastError(from.exists ? ERROR_ACCESS_DENIED : missingError(from));
        return FALSE;
    }
    if (to.exists && failIfExists) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    // The source is checked as a read that shares read only, and the target as a write that shares
    // nothing.
    if (!shareAllowsNow(from.host, GENERIC_READ, FILE_SHARE_READ) ||
        !shareAllowsNow(to.host, GENERIC_WRITE, 0)) {
        return FALSE;
    }
    if (!parentExists(to.host)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::error_code ec;
    // overwrite_existing is always passed, because failIfExists was already enforced by the
    // existence check.
    fs::copy_file(from.host, to.host, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        SetLastError(plat::detail::errorFromErrno(ec.value()));
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR target) {
    noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return FALSE;
    }
    MappedPath from;
    MappedPath to;
    if (!mapForUse(existing, &from) || !mapForUse(target, &to)) {
        return FALSE;
    }
    if (!from.exists) {
        SetLastError(missingError(from));
        return FALSE;
    }
    if (!shareAllowsNow(from.host, GENERIC_ALL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
        return FALSE;
    }
    // Renaming to the same file in another case is allowed.
    if (to.exists && to.host != from.host) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (!parentExists(to.host)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // When only the case differs, both names map to one host path. The last component is therefore
    // rebuilt from the Windows name, so "C:\a\File.txt" renamed to "C:\a\FILE.TXT" becomes
    // FILE.TXT on the host.
    std::string destination = to.host;
    if (to.host == from.host) {
        // Keep the case the new name was given.
        destination = (fs::path(to.host).parent_path() /
                       plat::detail::utf16ToUtf8(to.windows.substr(to.windows.rfind(u'\\') + 1)))
                          .string();
    }
    if (::rename(from.host.c_str(), destination.c_str()) != 0) {
        SetLastError(plat::detail::errorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
    noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return FALSE;
    }
    MappedPath mapped;
    if (!mapForUse(path, &mapped)) {
        return FALSE;
    }
    // Any existing entry, file or folder, gives ERROR_ALREADY_EXISTS.
    if (mapped.exists) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (!parentExists(mapped.host)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (::mkdir(mapped.host.c_str(), 0777) != 0) {
        SetLastError(plat::detail::errorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
    noteCall(__func__);
    MappedPath mapped;
    if (!mapExisting(path, &mapped)) {
        return FALSE;
    }
    if (!isDirectory(mapped.host)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    // Paths of at most three characters, such as "C:\" with length 3, are refused before rmdir.
    if (mapped.windows.size() <= 3) {
        SetLastError(ERROR_ACCESS_DENIED);  // a drive's root
        return FALSE;
    }
    // A non-empty folder makes rmdir fail, and its errno is mapped through errorFromErrno.
    if (::rmdir(mapped.host.c_str()) != 0) {
        SetLastError(plat::detail::errorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
    noteCall(__func__);
    if (!plat::mayPerformIo()) {
        return INVALID_FILE_ATTRIBUTES;
    }
    MappedPath mapped;
    if (!mapForUse(path, &mapped)) {
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st;
    if (!mapped.exists || ::stat(mapped.host.c_str(), &st) != 0) {
        SetLastError(missingError(mapped));
        return INVALID_FILE_ATTRIBUTES;
    }
    // Only two kinds of answer come back. A folder reports FILE_ATTRIBUTE_DIRECTORY alone, and a
    // file reports ARCHIVE plus READONLY when the owner write bit is clear, as with mode 0444.
    if (S_ISDIR(st.st_mode)) {
        return FILE_ATTRIBUTE_DIRECTORY;
    }
    DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
    if ((st.st_mode & S_IWUSR) == 0) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    return attributes;
}

namespace {

// Converts an ANSI path to UTF-16 and calls f with it, passing null through as null so the wide
// call reports its own error. The wide copy outlives the call to f.
template <class F>
auto withWide(LPCSTR path, F f) {
    const std::u16string wide = path != nullptr ? plat::detail::ansiToUtf16(path) : std::u16string();
    return f(path != nullptr ? wide.c_str() : nullptr);
}

} // namespace

BOOL DeleteFileA(LPCSTR path) {
    return withWide(path, [](LPCWSTR p) { return DeleteFileW(p); });
}

BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists) {
    // The calls are nested so both wide copies stay alive while CopyFileW runs.
    return withWide(existing, [&](LPCWSTR e) {
        return withWide(target, [&](LPCWSTR t) { return CopyFileW(e, t, failIfExists); });
    });
}

BOOL MoveFileA(LPCSTR existing, LPCSTR target) {
    return withWide(existing, [&](LPCWSTR e) { return withWide(target, [&](LPCWSTR t) { return MoveFileW(e, t); }); });
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES sa) {
    return withWide(path, [&](LPCWSTR p) { return CreateDirectoryW(p, sa); });
}

BOOL RemoveDirectoryA(LPCSTR path) {
    return withWide(path, [](LPCWSTR p) { return RemoveDirectoryW(p); });
}

DWORD GetFileAttributesA(LPCSTR path) {
    return withWide(path, [](LPCWSTR p) { return GetFileAttributesW(p); });
}
