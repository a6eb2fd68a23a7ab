#pragma once

#include <string>

#include "os_common/exception_handling/NonCopyable.h"
#include "platform/file.h"

namespace FileManager {

// Lists one directory: every entry in the order the system gives, "." and
// ".." included, files and directories alike. A missing directory lists
// nothing.
class Directory : public Ostrel::NonCopyable {
public:
    explicit Directory(const std::string& path);
    ~Directory() override;

    // Starts the search on path + "\*".
    virtual void open();
    virtual void close();
    // The next entry's name (8-bit, low byte of each character); false with an
    // empty name at the end or when nothing could be listed.
    virtual bool next(std::string& name);
    void rewind();
    std::string getPath() const;

private:
    std::string path_;
    HANDLE find_ = INVALID_HANDLE_VALUE;
    bool firstDelivered_ = false;
    WIN32_FIND_DATAW data_{};
};

} // namespace FileManager
