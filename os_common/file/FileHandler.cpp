/*
 * Reads and writes one file through a C stream opened with the mode text built from its flags.
 * Every operation first calls isOpen, which needs both a zero closed_ and a successful open of the
 * file by its path, so each check opens the file again by name. open, reopen and close keep
 * stream_ and closed_ in step: a held stream is closed and nulled before another is opened.
 */
#include "os_common/file/FileHandler.h"

#include <cstring>
#include <vector>

#include "os_common/file/PathFunctions.h"
#include "platform/file.h"

namespace FileManager {

namespace {
const char* const kSourceFile = "..\\os_common\\file\\fileHandler";
}

FileHandler::FileHandler(const char* path, int32_t modeFlags) : FileInterface(path, modeFlags) {}

FileHandler::~FileHandler()
{
    if (stream_ != nullptr) {
        std::fclose(stream_);
    }
}

bool FileHandler::isOpen()
{
    return exists() && closed_ == 0;
}

bool FileHandler::open(const char* newPath, int32_t newModeFlags)
{
    if (isOpen()) {
        return false;
    }
    // Flags of -1 keep the stored ones, so reopen(-1) opens again in the same mode.
    if (newModeFlags != -1) {
        modeFlags = newModeFlags;
    }
    const std::string mode = modeText(modeFlags);
    if (mode.empty()) {
        return false;
    }
    if (newPath != nullptr) {
        path = newPath;
    }
    // A stream whose file vanished by path is still held: release it first.
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
        closed_ = 1;
    }
    stream_ = plat::fopen(toNativePath(path).c_str(), mode.c_str());
    if (stream_ == nullptr) {
        return false;
    }
    closed_ = 0;
    // Append mode already puts writes at the end; the seek also makes tell and the first read
    // start there right after opening.
    if ((modeFlags & modeAppend) != 0) {
        std::fseek(stream_, 0, SEEK_END);
    }
    return true;
}

bool FileHandler::reopen(int32_t newModeFlags)
{
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    closed_ = 1;
    return open(nullptr, newModeFlags);
}

bool FileHandler::close()
{
    // Taken before the stream is touched: a file deleted by path counts as not open, so close
    // still releases its stream but returns false.
    const bool wasOpen = isOpen();
    bool closedCleanly = false;
    if (stream_ != nullptr) {
        closedCleanly = std::fclose(stream_) == 0;
    }
    stream_ = nullptr;
    closed_ = 1;
    return wasOpen && closedCleanly;
}

int FileHandler::write(const char* data, int length)
{
    if (data == nullptr || length < 0 || !isOpen()) {
        return -1;
    }
    const size_t written = std::fwrite(data, 1, static_cast<size_t>(length), stream_);
    if (std::ferror(stream_)) {
        std::clearerr(stream_);
    }
    std::fflush(stream_);
    return static_cast<int>(written);
}

int FileHandler::write(const char* text)
{
    if (text == nullptr || !isOpen()) {
        return -1;
    }
    const size_t length = std::strlen(text);
    // Written as one item of the whole length, so a partial write reports 0, and an empty text,
    // which writes no item, also reports 0.
    const size_t items = std::fwrite(text, length, 1, stream_);
    if (std::ferror(stream_)) {
        std::clearerr(stream_);
    }
    std::fflush(stream_);
    return items == 1 ? static_cast<int>(length) : 0;
}

int FileHandler::read(char* buffer, int count)
{
    if (buffer == nullptr) {
        throw ::IOBase::InvalidNullBufferException(kSourceFile, __LINE__) << "When reading from " << path;
    }
    if (count < 0 || !isOpen()) {
        return -1;
    }
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count), stream_));
}

std::string FileHandler::readAll()
{
    if (!isOpen()) {
        return std::string();
    }
    const int32_t total = size();
    const int32_t position = tell();
    // Example: a 100-byte file read from position 40 gives a 60-byte buffer; a position at or past
    // the end gives empty text.
    if (total < 0 || position < 0 || total <= position) {
        return std::string();
    }
    std::vector<char> buffer(static_cast<size_t>(total - position), '\0');
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), stream_);
    if (std::ferror(stream_)) {
        std::clearerr(stream_);
    }
    std::fflush(stream_);
    return std::string(buffer.data(), got);
}

int32_t FileHandler::tell()
{
    if (!isOpen()) {
        return -1;
    }
    return static_cast<int32_t>(std::ftell(stream_));
}

int32_t FileHandler::seek(int32_t offset, int32_t origin)
{
    if (!isOpen() || offset < 0) {
        return -1;
    }
    int whence = 0;
    switch (origin) {
    case 0:
        whence = SEEK_CUR;
        break;
    case 1:
        whence = SEEK_SET;
        break;
    case 2:
        whence = SEEK_END;
        break;
    default:
        return -1;
    }
    const int result = std::fseek(stream_, offset, whence);
    // Clearing the flags lets reads follow a seek without a stale end-of-file state.
    std::clearerr(stream_);
    return result;
}

void FileHandler::flush()
{
    if (isOpen()) {
        std::fflush(stream_);
    }
}

int32_t FileHandler::size()
{
    if (!isOpen()) {
        return -1;
    }
    // The position is saved, the stream is moved to the end to read its offset, and then it is put
    // back; if this first ftell fails, the stream stays at the end.
    const long position = std::ftell(stream_);
    std::fseek(stream_, 0, SEEK_END);
    const long end = std::ftell(stream_);
    if (position >= 0) {
        std::fseek(stream_, position, SEEK_SET);
    }
    return static_cast<int32_t>(end);
}

FILE* FileHandler::stream()
{
    return stream_;
}

} // namespace FileManager
