// Stand-in for the Kestrum update manager: loads the component library from
// the package folder (the current directory), asks its properties, runs its
// update, unloads it, shows the component log and exits with the host status.
// The host keeps a component log of its own (verbose with "/verbose_log", as
// the component's is), hands it to the component with property 9, writes
// its closing lines into it after unloading the component and deletes it.
// Everything after the program name is the component's options: the component
// reads them from this process's command line while it loads. How the host
// drives the component (Install calls, buffer capacity, language, properties)
// comes from the `host` section of the machine's description.

#include <cstdint>
#include <cstdio>
#include <string>

#include "Source/basecomp/CmpLog.h"
#include "Source/basecomp/TextUtilities.h"
#include "host_status.h"
#include "platform/command_line.h"
#include "platform/environment.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/host_settings.h"
#include "platform/module.h"
#include "platform/types.h"
#include "text_buffer.h"

namespace {

using GetInterfaceVersionFunction = int (*)(int*);
using GetPropertyFunction = int (*)(UINT, void*, UINT, void*);
using InstallFunction = int (*)(UINT, void*, WCHAR*, UINT, void*);

constexpr const char16_t* kComponentFile = u"ostrelcomp.dll";
constexpr const char16_t* kComponentLog = u"%systemdrive%\\ridurerad\\log\\brlsetup.log";
constexpr int kKnownInterfaceVersion = 100;

// The host's install-state record: a state and 1024 UTF-16 characters.
struct InstallStatusRecord {
    uint32_t state;
    WCHAR text[1024];
};
static_assert(sizeof(InstallStatusRecord) >= 2052);

struct Component {
    GetPropertyFunction getProperty = nullptr;
    InstallFunction install = nullptr;
};

// Says which call wrote past the end of its text buffer.
bool checkGuard(const host::TextBuffer& buffer, const std::string& call) {
    if (buffer.guardIntact()) {
        return true;
    }
    std::printf("\n*** %s wrote past the end of its %u-unit text buffer ***\n", call.c_str(), buffer.capacity());
    return false;
}

std::u16string componentPath() {
    WCHAR directory[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, directory);
    std::u16string path(directory, length < MAX_PATH ? length : 0);
    if (!path.empty() && path.back() != u'\\') {
        path += u'\\';
    }
    return path + kComponentFile;
}

std::u16string widen(const std::string& utf8) {
    std::u16string out(utf8.size(), u'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                                           static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(length > 0 ? length : 0));
    return out;
}

// Asks one property; false when the component overran the text buffer.
bool askProperty(const Component& component, UINT id, const plat::HostSettings& settings, void* language,
                 CCmpLog* hostLog) {
    static const char* const textNames[] = {"name", "description", "candidates", "version"};
    if (id == 9) {
        const int answer = component.getProperty(id, hostLog, sizeof *hostLog, language);
        std::printf("Property 9 (component log): %d\n", answer);
        return true;
    }
    if (id == 5) {
        InstallStatusRecord record = {};
        const int answer = component.getProperty(id, &record, sizeof record, language);
        record.text[1023] = 0;
        std::printf("Property 5 (install state): %d state %u \"%s\"\n", answer, record.state,
                    host::toUtf8(record.text).c_str());
        return true;
    }
    if (id >= 6 && id <= 8) {
        uint32_t cell = 0;
        const int value = component.getProperty(id, &cell, sizeof cell, language);
        std::printf("Property %u: %d value %u\n", id, value, cell);
        return true;
    }
    host::TextBuffer text(settings.textUnits);
    const int answer = component.getProperty(id, text.data(), text.capacity(), language);
    const std::string name = id >= 1 && id <= 4 ? std::string(" (") + textNames[id - 1] + ")" : std::string();
    std::printf("Property %u%s: %d \"%s\"\n", id, name.c_str(), answer, host::toUtf8(text.text()).c_str());
    return checkGuard(text, "GetProperty(" + std::to_string(id) + ")");
}

void printComponentLog() {
    WCHAR expanded[MAX_PATH] = {};
    const DWORD length = ExpandEnvironmentStringsW(kComponentLog, expanded, MAX_PATH);
    if (length == 0 || length > MAX_PATH) {
        std::printf("Component log: cannot expand %s\n", host::toUtf8(kComponentLog).c_str());
        return;
    }
    std::printf("\n============ Component log (%s) ============\n", host::toUtf8(expanded).c_str());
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

// Drives a loaded component; answers the host status.
int drive(HMODULE library, const plat::HostSettings& settings, CCmpLog* hostLog) {
    auto getInterfaceVersion =
        reinterpret_cast<GetInterfaceVersionFunction>(GetProcAddress(library, "GetInterfaceVersion"));
    Component component;
    component.getProperty = reinterpret_cast<GetPropertyFunction>(GetProcAddress(library, "GetProperty"));
    component.install = reinterpret_cast<InstallFunction>(GetProcAddress(library, "Install"));
    if (getInterfaceVersion == nullptr || component.getProperty == nullptr || component.install == nullptr) {
        std::printf("The component does not export GetInterfaceVersion, GetProperty and Install\n");
        return host::kExportMissing;
    }

    int version = 0;
    const int versionAnswer = getInterfaceVersion(&version);
    std::printf("Interface version: %d (answer %d)\n", version, versionAnswer);
    if (versionAnswer != 1 || version != kKnownInterfaceVersion) {
        std::printf("The host knows only interface version %d\n", kKnownInterfaceVersion);
        return host::kUnknownInterface;
    }

    std::u16string language = widen(settings.language);
    for (const uint32_t id : settings.properties) {
        if (!askProperty(component, id, settings, language.data(), hostLog)) {
            return host::kTextBufferOverrun;
        }
    }
    std::fflush(stdout);

    if (settings.installCalls == 0) {
        std::printf("\nInstall not called\n");
        return host::kNotAttempted;
    }
    int status = host::kNotAttempted;
    for (int call = 1; call <= settings.installCalls; ++call) {
        host::TextBuffer text(settings.textUnits);
        status = component.install(0, nullptr, text.data(), text.capacity(), language.data());
        std::fflush(stdout);
        std::printf("\nInstall returned %d\nMessages for the host:\n%s\n", status, host::toUtf8(text.text()).c_str());
        if (!checkGuard(text, "Install")) {
            return host::kTextBufferOverrun;
        }
        std::fflush(stdout);
    }
    return status;
}

int runComponent(const plat::HostSettings& settings, CCmpLog* hostLog) {
    const std::u16string path = componentPath();
    HMODULE library = LoadLibraryW(path.c_str());
    if (library == nullptr) {
        std::printf("Cannot load %s (error %u)\n", host::toUtf8(path).c_str(), GetLastError());
        return host::kLibraryNotLoaded;
    }
    std::fflush(stdout);
    const int status = drive(library, settings, hostLog);
    FreeLibrary(library);
    std::fflush(stdout);
    return status;
}

} // namespace

int main() {
    // Reads the machine first: a description that cannot be used ends the
    // run before anything is loaded.
    const plat::HostSettings settings = plat::hostSettings();
    auto* hostLog = new CCmpLog(nullptr, nullptr);
    const WCHAR* commandLine = GetCommandLineW();
    if (commandLine != nullptr && FindNoCase(commandLine, u"/verbose_log") >= 0) {
        hostLog->SetVerbose(1);
    }
    hostLog->Open();
    const int status = runComponent(settings, hostLog);
    hostLog->Log(4, 0, __FILE__, __LINE__, "Kestrum host: component unloaded, host status %d\r\n", status);
    hostLog->WriteSessionEnd(status);
    hostLog->Close();
    delete hostLog;
    printComponentLog();
    std::printf("Host status: %d\n", status);
    std::fflush(stdout);
    return status;
}
