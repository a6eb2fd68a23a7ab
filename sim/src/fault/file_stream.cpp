// File faults on run-time library streams: a stream of a file that a fault
// names goes through the fault table, one check per read or write that
// reaches the file.
#include <cerrno>
#include <cstdio>
#include <string>

#include "sim/faults.h"

namespace sim {
namespace {

struct FaultableFile {
    FILE* host;
    std::string path;
    // The errno of the call after a short answer, which fails: the run-time
    // library asks again for the bytes that did not move.
    int pendingError = 0;
};

// The bytes a short answer keeps of `size`, and the error it leaves behind.
size_t shortened(FaultableFile& file, const char* command, size_t size) {
    FaultSubject subject(RequestKind::FileCall);
    subject.object = file.path;
    subject.command = command;
    const std::optional<FaultAction> action = faults().onRequest(subject);
    if (!action || action->kind != FaultAction::Kind::ShortAnswer) {
        return size;
    }
    file.pendingError = action->error != 0 ? static_cast<int>(action->error) : EIO;
    return size > action->bytes ? size - action->bytes : 0;
}

// Fails the call when an earlier short answer left an error.
bool failPending(FaultableFile& file) {
    if (file.pendingError == 0) {
        return false;
    }
    errno = file.pendingError;
    file.pendingError = 0;
    return true;
}

ssize_t readFile(void* cookie, char* buffer, size_t size) {
    auto& file = *static_cast<FaultableFile*>(cookie);
    if (failPending(file)) {
        return -1;
    }
    const size_t read = std::fread(buffer, 1, size, file.host);
    const size_t kept = read == 0 ? 0 : shortened(file, "fread", read);
    if (kept == 0 && failPending(file)) {
        return -1;
    }
    return static_cast<ssize_t>(kept);
}

ssize_t writeFile(void* cookie, const char* buffer, size_t size) {
    auto& file = *static_cast<FaultableFile*>(cookie);
    if (failPending(file)) {
        return -1;
    }
    const size_t kept = shortened(file, "fwrite", size);
    const size_t written = std::fwrite(buffer, 1, kept, file.host);
    std::fflush(file.host);
    if (kept < size && file.pendingError != 0) {
        // The short call carries the error too: an unbuffered stream does
        // not ask again for the bytes that did not move.
        errno = file.pendingError;
    }
    if (written == 0 && size != 0) {
        if (!failPending(file)) {
            errno = EIO;
        }
        return -1;
    }
    return static_cast<ssize_t>(written);
}

int seekFile(void* cookie, off64_t* offset, int whence) {
    auto& file = *static_cast<FaultableFile*>(cookie);
    if (fseeko(file.host, *offset, whence) != 0) {
        return -1;
    }
    *offset = ftello(file.host);
    return 0;
}

int closeFile(void* cookie) {
    auto* file = static_cast<FaultableFile*>(cookie);
    const int result = std::fclose(file->host);
    delete file;
    return result;
}

} // namespace

FILE* faultableStream(FILE* stream, const std::string& windowsPath, const char* mode) {
    if (stream == nullptr || !faults().namesObject(windowsPath)) {
        return stream;
    }
    auto* file = new FaultableFile{stream, windowsPath};
    FILE* routed = fopencookie(file, mode, cookie_io_functions_t{readFile, writeFile, seekFile, closeFile});
    if (routed == nullptr) {
        delete file;
        return stream;
    }
    // A stream that writes goes unbuffered, so that each write reaches the
    // file and its fault at once; reads keep their buffer, filled whole.
    if (std::string(mode).find_first_of("wa+") != std::string::npos) {
        std::setvbuf(routed, nullptr, _IONBF, 0);
    }
    return routed;
}

} // namespace sim
