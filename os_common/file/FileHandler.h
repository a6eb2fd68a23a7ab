#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "os_common/file/FileInterface.h"

namespace FileManager {

// A file over a buffered stream. Every operation on the open file first
// checks isOpen: the stream is open and the file can still be found by its
// path, so a file deleted by someone else reads as not open.
class FileHandler : public FileInterface {
public:
    explicit FileHandler(const char* path = nullptr, int32_t modeFlags = 0);
    ~FileHandler() override;

    FileHandler(const FileHandler&) = delete;
    FileHandler& operator=(const FileHandler&) = delete;

    // The bytes written (the stream is flushed); -1 for null data, a negative
    // length or a file that is not open.
    int write(const char* data, int length) override;
    // The text's length when it was written whole, 0 when not; -1 for a null
    // text or a file that is not open.
    int write(const char* text) override;
    bool isOpen() override;
    // False when already open or when the flags give no mode text.
    bool open(const char* path, int32_t modeFlags) override;
    bool reopen(int32_t modeFlags) override;
    // True only when an open stream was closed without error.
    bool close() override;
    int32_t tell() override;
    int32_t seek(int32_t offset, int32_t origin) override;
    void flush() override;
    // Leaves the position where it was.
    int32_t size() override;
    virtual FILE* stream();

    int read(char* buffer, int count) override;
    std::string readAll() override;

private:
    FILE* stream_ = nullptr;
    int32_t closed_ = 1;
};

} // namespace FileManager
