#pragma once

#include <exception>
#include <string>

#include "os_common/exception_handling/NonCopyable.h"
#include "os_common/file/PathFunctions.h"
#include "os_common/logging/SafeLogStreamBase.h"

// A locked log stream that also writes each text to a file. A file that has
// disappeared or cannot be written is opened again and given the whole
// history, so a deleted log comes back complete on the next line.
template <typename M, typename F>
class FileLogStream : public SafeLogStreamBase<M>, public Ostrel::NonCopyable {
public:
    class FailedOpenException : public LogStreamBase::LogStreamException {
    public:
        explicit FailedOpenException(const std::string& file)
            : LogStreamBase::LogStreamException("Failed to open stream", file, 29)
        {
        }
    };

    class FailedSetFileException : public LogStreamBase::LogStreamException {
    public:
        explicit FailedSetFileException(const std::exception& cause) : LogStreamBase::LogStreamException(cause) {}
    };

    class FailedAccessException : public LogStreamBase::LogStreamException {
    public:
        explicit FailedAccessException(const std::exception& cause) : LogStreamBase::LogStreamException(cause) {}
    };

    // Writes to no file until one is set.
    FileLogStream() : handler_("") {}
    ~FileLogStream() override = default;

    int output(const char* text) override
    {
        if (text == nullptr) {
            return -1;
        }
        try {
            StreamLockGuard<M> guard(this->mutex_);
            const std::string given(text);
            const std::string formatted = this->format(given);
            this->append(formatted);
            const std::string path = handler_.getPath();
            if (!path.empty() && !writeToFile(formatted)) {
                bool restored = false;
                try {
                    setFile(path.c_str(), false);
                    restored = writeToFile(this->history);
                } catch (const std::exception&) {
                    restored = false;
                }
                if (!restored) {
                    throw LogStreamBase::FailedWriteException(kSourceFile) << "File no longer exists or is not writable";
                }
            }
            return static_cast<int>(given.size());
        } catch (const std::exception& cause) {
            throw LogStreamBase::FailedWriteException(cause);
        }
    }

    // Closes the current file and opens the one at path: appending when
    // overwrite is false and the file exists, else created or emptied. A
    // null or empty path leaves the stream without a file. Throws
    // FailedOpenException when the file does not open. Takes no lock.
    virtual void setFile(const char* path, bool overwrite)
    {
        handler_.close();
        if (path == nullptr || path[0] == '\0') {
            handler_.setPath("");
            return;
        }
        const int32_t flags = (!overwrite && FileManager::fileExists(path)) ? kAppend : kCreate;
        handler_.open(path, flags);
        if (!handler_.isOpen()) {
            const std::string text(path);
            throw FailedOpenException(kSourceFile) << "stream at <" << text << "> ("
                                                   << static_cast<uint64_t>(text.size()) << ")";
        }
    }

    // setFile under the lock; a null path means the current one.
    virtual void openFile(const char* path, bool overwrite)
    {
        try {
            StreamLockGuard<M> guard(this->mutex_);
            const std::string target = path != nullptr ? std::string(path) : handler_.getPath();
            setFile(target.c_str(), overwrite);
        } catch (const std::exception& cause) {
            throw FailedSetFileException(cause);
        }
    }

    std::string getPath()
    {
        try {
            StreamLockGuard<M> guard(this->mutex_);
            return handler_.getPath();
        } catch (const std::exception& cause) {
            throw FailedAccessException(cause);
        }
    }

private:
    static constexpr const char* kSourceFile = "..\\os_common\\logging\\fileLogStream";
    static constexpr int32_t kAppend = 0x04;
    static constexpr int32_t kCreate = 0x22;

    bool writeToFile(const std::string& text)
    {
        return handler_.isOpen() && handler_.exists() &&
               handler_.write(text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
    }

    F handler_;
};
