#pragma once

#include <cstdint>
#include <string>

#include "os_common/file/InputInterface.h"
#include "os_common/generic/IOInterface.h"
#include "os_common/logging/PrintInterface.h"

namespace FileManager {

// A file on a path, opened by mode flags. Its printf family writes through
// its own write. Failures are results (false, -1, empty text), not exceptions.
class FileInterface : public OutputInterface, public PrintInterface, public InputStreamableInterface {
public:
    // Mode flag bits; other bits are carried but do not change the opening.
    static constexpr int32_t modeRead = 1;
    static constexpr int32_t modeWrite = 2;
    static constexpr int32_t modeAppend = 4;
    static constexpr int32_t modeBinary = 8;

    // A null path leaves the path empty.
    FileInterface(const char* path, int32_t modeFlags);
    ~FileInterface() override = default;

    // The open-mode text of the flags ("a+", "a", "w+", "r", "w", followed by
    // "b" for binary); empty when the flags allow no opening.
    static std::string modeText(int32_t modeFlags);

    int write(const char* data, int length) override = 0;
    // The text up to its terminating zero; -1 for a null text.
    int write(const char* text) override;
    // Ignored for a null path.
    virtual void setPath(const char* path);
    // The path is not empty and the file opens for reading by path now.
    virtual bool exists();
    virtual std::string getPath() const;
    virtual bool isOpen() = 0;
    // A null path keeps the stored one; flags -1 keep the stored flags.
    virtual bool open(const char* path, int32_t modeFlags) = 0;
    virtual bool reopen(int32_t modeFlags) = 0;
    virtual bool close() = 0;
    virtual int32_t tell() = 0;
    // Origin 0 from the current position, 1 from the beginning, 2 from the end.
    virtual int32_t seek(int32_t offset, int32_t origin) = 0;
    virtual void flush() = 0;
    virtual int32_t size() = 0;
    virtual bool canRead();
    virtual bool canWrite();

    // The first min(count, length of readAll) bytes; throws
    // IOBase::InvalidNullBufferException for a null buffer.
    int read(char* buffer, int count) override;

protected:
    std::string path;
    int32_t modeFlags;
};

} // namespace FileManager
