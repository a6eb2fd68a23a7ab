#include "velk/core/OutputStreamToFile.h"

#include "platform/file.h"

namespace Common {

OutputStreamToFile::OutputStreamToFile(const std::string& path, const Options& options)
    : file_(plat::fopen(path.c_str(), options.append ? "ab" : "wb"))
{
}

OutputStreamToFile::~OutputStreamToFile()
{
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void OutputStreamToFile::Write(const char* data, std::uint64_t length)
{
    if (file_ == nullptr || length == 0) {
        return;
    }
    std::fwrite(data, 1, static_cast<std::size_t>(length), file_);
    std::fflush(file_);
}

void OutputStreamToFile::Write(const std::string& text)
{
    Write(text.data(), text.size());
}

}  // namespace Common
