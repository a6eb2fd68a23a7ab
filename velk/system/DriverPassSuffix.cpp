/*
 * Reads the FileVersion string of a driver file in the Windows drivers directory and, when that
 * string carries a pass number, appends " Pass N" to a version text; any failure along the way
 * leaves the version unchanged.
 */
#include "velk/system/DriverPassSuffix.h"

#include "velk/core/Conversions.h"
#include "velk/core/HexText.h"

#include "platform/file.h"
#include "platform/version_info.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace Core::SysMod {

namespace {

constexpr UINT WindowsDirectorySize = 260;

// The FileVersion text of the file's first language and code page; empty
// when the file has none.
std::string readFileVersion(const std::string& path)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0) {
        return std::string();
    }
    std::vector<uint8_t> block(size);
    if (!GetFileVersionInfoA(path.c_str(), handle, size, block.data())) {
        return std::string();
    }
    void* translation = nullptr;
    UINT translationLength = 0;
    // At least 4 bytes are needed for one language and code page pair; only the first pair is
    // used.
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &translationLength) ||
        translation == nullptr || translationLength < 4) {
        return std::string();
    }
    uint16_t language = 0;
    uint16_t codePage = 0;
    std::memcpy(&language, translation, sizeof language);
    std::memcpy(&codePage, static_cast<const uint8_t*>(translation) + sizeof language, sizeof codePage);
    // The key puts the language in the high 16 bits and the code page in the low ones, e.g. 0x0409
    // and 0x04B0 make 0x040904B0, written as DWordToHexString renders it.
    const std::string subBlock = "\\StringFileInfo\\" + Common::DWordToHexString(uint32_t{language} << 16 | codePage) +
                                 "\\FileVersion";
    void* value = nullptr;
    UINT valueLength = 0;
    if (!VerQueryValueA(block.data(), subBlock.c_str(), &value, &valueLength) || value == nullptr) {
        return std::string();
    }
    return Common::FieldToString(static_cast<const char*>(value), valueLength);
}

}  // namespace

int DriverPassNumber(const std::string& fileVersion)
{
    int pass = 0;
    int read = 0;
    if (fileVersion.find("Pass") != std::string::npos) {
        read = std::sscanf(fileVersion.c_str(), "%*s Pass %9d", &pass);
    } else if (fileVersion.find("pass") != std::string::npos) {
        read = std::sscanf(fileVersion.c_str(), "%*s pass %9d", &pass);
    }
    return read == 1 ? pass : 0;
}

std::string AddDriverPassSuffix(const std::string& driverFile, const std::string& version)
{
    char windows[WindowsDirectorySize] = {};
    const UINT length = GetWindowsDirectoryA(windows, WindowsDirectorySize);
    // GetWindowsDirectoryA answers 0 on failure and the size it needs when the buffer is too
    // small.
    if (length == 0 || length >= WindowsDirectorySize) {
        return version;
    }
    const std::string path = std::string(windows, length) + "\\system32\\drivers\\" + driverFile;
    const int pass = DriverPassNumber(readFileVersion(path));
    // A file with no version, no pass number, or a pass of 0 gives 0 here in every case.
    if (pass == 0) {
        return version;
    }
    return version + " Pass " + Common::IntToString(pass);
}

}  // namespace Core::SysMod
