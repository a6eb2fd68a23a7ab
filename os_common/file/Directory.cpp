/*
 * Lists one directory's entry names through the wide find-file API. The path is widened byte by
 * byte on the way in, and names are narrowed back to 8-bit text on the way out. open starts a
 * search that already holds the first entry, and next hands that entry out before asking for more.
 * close and rewind end the search so that it can start again.
 */
#include "os_common/file/Directory.h"

#include <cstring>

#include "os_common/file/PathFunctions.h"

namespace FileManager {

namespace {

std::string narrow(const WCHAR* wide)
{
    std::string text;
    for (; *wide != 0; ++wide) {
        text.push_back(static_cast<char>(*wide & 0xFF));
    }
    return text;
}

} // namespace

Directory::Directory(const std::string& path) : path_(path)
{
    open();
}

Directory::~Directory()
{
    close();
}

void Directory::open()
{
    close();
    const std::string pattern = toNativePath(path_ + "\\*");
    std::u16string widePattern;
    for (char c : pattern) {
        widePattern.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    std::memset(static_cast<void*>(&data_), 0, sizeof(data_));
    find_ = FindFirstFileW(widePattern.c_str(), &data_);
}

void Directory::close()
{
    if (find_ != INVALID_HANDLE_VALUE && find_ != nullptr) {
        FindClose(find_);
    }
    find_ = INVALID_HANDLE_VALUE;
    firstDelivered_ = false;
}

bool Directory::next(std::string& name)
{
    name.clear();
    if (find_ == INVALID_HANDLE_VALUE || find_ == nullptr) {
        return false;
    }
    // FindFirstFileW in open has already filled in the first entry, so the first call only marks
    // it as delivered instead of advancing.
    if (!firstDelivered_) {
        firstDelivered_ = true;
    } else if (!FindNextFileW(find_, &data_)) {
        return false;
    }
    name = narrow(data_.cFileName);
    return true;
}

void Directory::rewind()
{
    close();
    open();
}

std::string Directory::getPath() const
{
    return path_;
}

} // namespace FileManager
