/*
 * Gives the shared parts of a file: the mode text for fopen, path handling, and read and write
 * forms built on the subclass's readAll and write(data, length).
 */
#include "os_common/file/FileInterface.h"

#include <cstring>

#include "os_common/file/PathFunctions.h"

namespace FileManager {

namespace {
const char* const kIoSourceFile = "os_common\\generic\\ioInterface";
}

FileInterface::FileInterface(const char* path, int32_t modeFlags)
    : path(path != nullptr ? path : ""), modeFlags(modeFlags)
{
}

std::string FileInterface::modeText(int32_t modeFlags)
{
    const bool read = (modeFlags & modeRead) != 0;
    const bool write = (modeFlags & modeWrite) != 0;
    const bool append = (modeFlags & modeAppend) != 0;
    std::string text;
    // Checked in order, so append wins over write, and read with write becomes "w+", which under C
    // rules creates or truncates the file. Example: flags 11 (read, write, binary) give "w+b";
    // flags 8 alone give empty text, because binary is never added without a base mode.
    if (read && append) {
        text = "a+";
    } else if (append) {
        text = "a";
    } else if (read && write) {
        text = "w+";
    } else if (read) {
        text = "r";
    } else if (write) {
        text = "w";
    } else {
        return text;
    }
    if ((modeFlags & modeBinary) != 0) {
        text += "b";
    }
    return text;
}

int FileInterface::write(const char* text)
{
    if (text == nullptr) {
        return -1;
    }
    return write(text, static_cast<int>(std::strlen(text)));
}

void FileInterface::setPath(const char* newPath)
{
    if (newPath != nullptr) {
        path = newPath;
    }
}

bool FileInterface::exists()
{
    return !path.empty() && fileExists(path);
}

std::string FileInterface::getPath() const
{
    return path;
}

bool FileInterface::canRead()
{
    return isOpen() && (modeFlags & modeRead) != 0;
}

bool FileInterface::canWrite()
{
    return isOpen() && (modeFlags & (modeWrite | modeAppend)) != 0;
}

int FileInterface::read(char* buffer, int count)
{
    if (buffer == nullptr) {
        throw ::IOBase::InvalidNullBufferException(kIoSourceFile, __LINE__);
    }
    const std::string all = readAll();
    size_t length = all.size();
    // A negative count copies nothing and returns 0; otherwise the copy is the shorter of count
    // and the text readAll gave.
    if (count < 0) {
        length = 0;
    } else if (static_cast<size_t>(count) < length) {
        length = static_cast<size_t>(count);
    }
    std::memcpy(buffer, all.data(), length);
    return static_cast<int>(length);
}

} // namespace FileManager
