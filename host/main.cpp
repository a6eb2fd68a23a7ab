// Stand-in for the Kestrum update manager: loads the component library from
// the package folder (the current directory), asks its properties, runs its
// update, unloads it, shows the component log and exits with the host status.
// Everything after the program name is the component's options: the component
// reads them from this process's command line while it loads.

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/command_line.h"
#include "platform/environment.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/types.h"

namespace {

using GetInterfaceVersionFunction = int (*)(int*);
using GetPropertyFunction = int (*)(UINT, void*, UINT, void*);
using InstallFunction = int (*)(UINT, void*, WCHAR*, UINT, void*);

constexpr const char16_t* kComponentFile = u"ostrelcomp.dll";
constexpr const char16_t* kComponentLog = u"%systemdrive%\\ridurerad\\log\\brlsetup.log";
constexpr UINT kTextUnits = 1024;
constexpr UINT kSummaryUnits = 16384;
constexpr int kHostFatalError = 0;

// The host's install-state record: a state and 1024 UTF-16 characters.
struct InstallStatusRecord {
    uint32_t state;
    WCHAR text[1024];
};
static_assert(sizeof(InstallStatusRecord) >= 2052);

std::string toUtf8(const WCHAR* text)
{
    if (text == nullptr || text[0] == 0) {
        return std::string();
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return std::string();
    }
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size) - 1);
    return out;
}

std::u16string componentPath()
{
    WCHAR directory[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, directory);
    std::u16string path(directory, length < MAX_PATH ? length : 0);
    if (!path.empty() && path.back() != u'\\') {
        path += u'\\';
    }
    return path + kComponentFile;
}

void askProperties(GetPropertyFunction getProperty)
{
    void* language = const_cast<char16_t*>(u"en");
    static const char* const textNames[] = {"name", "description", "candidates", "version"};
    for (UINT id = 1; id <= 4; ++id) {
        WCHAR text[kTextUnits] = {};
        const int answer = getProperty(id, text, kTextUnits, language);
        std::printf("Property %u (%s): %d \"%s\"\n", id, textNames[id - 1], answer, toUtf8(text).c_str());
    }

    InstallStatusRecord record = {};
    const int answer = getProperty(5, &record, sizeof record, language);
    record.text[1023] = 0;
    std::printf("Property 5 (install state): %d state %u \"%s\"\n", answer, record.state,
                toUtf8(record.text).c_str());

    for (UINT id = 6; id <= 8; ++id) {
        uint32_t cell = 0;
        const int value = getProperty(id, &cell, sizeof cell, language);
        std::printf("Property %u: %d value %u\n", id, value, cell);
    }
}

void printComponentLog()
{
    WCHAR expanded[MAX_PATH] = {};
    const DWORD length = ExpandEnvironmentStringsW(kComponentLog, expanded, MAX_PATH);
    if (length == 0 || length > MAX_PATH) {
        std::printf("Component log: cannot expand %s\n", toUtf8(kComponentLog).c_str());
        return;
    }
    std::printf("\n============ Component log (%s) ============\n", toUtf8(expanded).c_str());
    FILE* log = _wfopen(expanded, u"rb");
    if (log == nullptr) {
        std::printf("(no component log)\n");
        return;
    }
    char chunk[4096];
    size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof chunk, log)) > 0) {
        std::fwrite(chunk, 1, read, stdout);
    }
    std::fclose(log);
    std::printf("\n");
}

int runComponent()
{
    const std::u16string path = componentPath();
    HMODULE component = LoadLibraryW(path.c_str());
    if (component == nullptr) {
        std::printf("Cannot load %s (error %u)\n", toUtf8(path.c_str()).c_str(), GetLastError());
        return kHostFatalError;
    }
    std::fflush(stdout);

    auto getInterfaceVersion =
        reinterpret_cast<GetInterfaceVersionFunction>(GetProcAddress(component, "GetInterfaceVersion"));
    auto getProperty = reinterpret_cast<GetPropertyFunction>(GetProcAddress(component, "GetProperty"));
    auto install = reinterpret_cast<InstallFunction>(GetProcAddress(component, "Install"));
    if (getInterfaceVersion == nullptr || getProperty == nullptr || install == nullptr) {
        std::printf("The component does not export GetInterfaceVersion, GetProperty and Install\n");
        FreeLibrary(component);
        return kHostFatalError;
    }

    int version = 0;
    const int versionAnswer = getInterfaceVersion(&version);
    std::printf("Interface version: %d (answer %d)\n", version, versionAnswer);

    askProperties(getProperty);
    std::fflush(stdout);

    static WCHAR summary[kSummaryUnits];
    const int status = install(0, nullptr, summary, kSummaryUnits, const_cast<char16_t*>(u"en"));
    std::fflush(stdout);
    std::printf("\nInstall returned %d\nMessages for the host:\n%s\n", status, toUtf8(summary).c_str());
    std::fflush(stdout);

    FreeLibrary(component);
    std::fflush(stdout);
    return status;
}

} // namespace

int main()
{
    const int status = runComponent();
    printComponentLog();
    std::printf("Host status: %d\n", status);
    std::fflush(stdout);
    return status;
}
