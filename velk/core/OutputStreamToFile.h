#pragma once
// A debug-log sink on a file. When the file cannot be opened the stream
// swallows every write; write errors are ignored.

#include "velk/core/OutputStream.h"

#include <cstdio>
#include <string>

namespace Common {

class OutputStreamToFile : public OutputStream {
public:
    struct Options {
        bool append = false;  // "ab" keeps the file's text, else "wb" empties it
    };

    OutputStreamToFile(const std::string& path, const Options& options);
    ~OutputStreamToFile() override;
    OutputStreamToFile(const OutputStreamToFile&) = delete;
    OutputStreamToFile& operator=(const OutputStreamToFile&) = delete;

    // Writes the bytes as one block and flushes at once.
    void Write(const char* data, std::uint64_t length) override;
    void Write(const std::string& text);

private:
    std::FILE* file_;
};

}  // namespace Common
