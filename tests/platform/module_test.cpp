// Loading libraries through the stand-in: DllMain attach/detach under the
// loader lock, unloading, names resolved on the machine only, exports,
// simulated system modules.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/system_info.h"
#include "platform/testing.h"
#include "sim/modules.h"

namespace {

// The test module sits in a package folder on the machine's C: drive.
class Modules : public ::testing::Test {
protected:
    void SetUp() override {
        plat::test::resetMachine();
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Package", nullptr));
        std::filesystem::copy_file(OSTREL_TEST_MODULE_PATH, plat::toHostPath(path));
    }
    void TearDown() override { plat::test::resetMachine(); }
    static std::string events() {
        const char* e = plat::getenv("PROBE_EVENTS");
        return e != nullptr ? e : "";
    }
    const std::u16string path = u"C:\\Package\\probe.dll";
};

TEST_F(Modules, LoadCallsAttachOnceAndFreeCallsDetach) {
    HMODULE first = LoadLibraryW(path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(events(), "A");
    HMODULE second = LoadLibraryW(path.c_str());
    EXPECT_EQ(second, first);
    EXPECT_EQ(events(), "A");
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(first, "ProbeAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(first, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    HMODULE byAddress = nullptr;
    EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(answer), &byAddress));
    EXPECT_EQ(byAddress, first);
    EXPECT_EQ(GetModuleHandleW(u"PROBE"), first);
    WCHAR name[512];
    const DWORD n = GetModuleFileNameW(first, name, 512);
    EXPECT_EQ(std::u16string(name, n), path);
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(events(), "A");
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(events(), "AD");
    EXPECT_FALSE(FreeLibrary(first));
}

TEST_F(Modules, FreedLibraryIsUnmappedAndASecondLoadStartsFresh) {
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    reinterpret_cast<void (*)(int)>(GetProcAddress(module, "ProbeSetValue"))(7);
    EXPECT_EQ(reinterpret_cast<int (*)()>(GetProcAddress(module, "ProbeValue"))(), 7);
    ASSERT_TRUE(FreeLibrary(module));
    module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(reinterpret_cast<int (*)()>(GetProcAddress(module, "ProbeValue"))(), 0);
    EXPECT_EQ(events(), "ADA");
    FreeLibrary(module);
}

TEST_F(Modules, NamesResolveOnlyOnTheMachine) {
    struct Case {
        std::u16string name;
        bool found;
    };
    const std::u16string hostPath = u"" OSTREL_TEST_MODULE_PATH;
    const Case cases[] = {
        {hostPath, false},                                // a host path, though the file exists
        {u"C:\\..\\..\\..\\..\\..\\..\\" + hostPath.substr(1), false},  // leaving the drive
        {u"D:\\probe.dll", false},                         // no such drive
        {u"probe", false},                                // not in the folders searched
        {u"c:/PACKAGE/Probe", true},                      // default extension, any case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        SetLastError(0);
        HMODULE module = LoadLibraryW(c.name.c_str());
        EXPECT_EQ(module != nullptr, c.found);
        if (module != nullptr) {
            FreeLibrary(module);
        } else {
            EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
        }
    }
    // A bare name is found in the current directory.
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Package"));
    HMODULE module = LoadLibraryA("PROBE.DLL");
    ASSERT_NE(module, nullptr);
    WCHAR name[MAX_PATH];
    EXPECT_EQ(std::u16string(name, GetModuleFileNameW(module, name, MAX_PATH)), path);
    FreeLibrary(module);
}

TEST_F(Modules, SystemDirectorySearchTakesNoModuleOfThatNameElsewhere) {
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Package"));
    HMODULE fromCurrent = LoadLibraryW(u"probe");
    ASSERT_NE(fromCurrent, nullptr);  // the ordinary search finds it here
    FreeLibrary(fromCurrent);
    EXPECT_EQ(events(), "AD");
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExW(u"probe", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(events(), "AD");  // nothing was attached

    WCHAR system[MAX_PATH];
    const std::u16string systemPath(system, GetSystemDirectoryW(system, MAX_PATH));
    CreateDirectoryW(systemPath.c_str(), nullptr);
    std::filesystem::copy_file(OSTREL_TEST_MODULE_PATH, plat::toHostPath(systemPath + u"\\probe.dll"));
    HMODULE fromSystem = LoadLibraryExW(u"probe", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(fromSystem, nullptr);
    WCHAR name[MAX_PATH];
    EXPECT_EQ(std::u16string(name, GetModuleFileNameW(fromSystem, name, MAX_PATH)), systemPath + u"\\probe.dll");
    FreeLibrary(fromSystem);

    // A simulated module presents itself in the system directory.
    sim::registerModule("BrlTest.dll", {{"Touch", +[] {}}});
    HMODULE simulated = LoadLibraryExW(u"BrlTest.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    EXPECT_NE(simulated, nullptr);
    sim::unregisterModule("BrlTest.dll");

    for (DWORD flags : {0x00000008u, LOAD_LIBRARY_SEARCH_SYSTEM32 | 0x00000100u}) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryExW(u"probe", nullptr, flags), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

DWORD unload(void* module) { return FreeLibrary(static_cast<HMODULE>(module)); }

TEST_F(Modules, ALoadWaitsForAnUnloadUnderWayUnderTheLoaderLock) {
    plat::test::VirtualClockScope scope;
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    SetEnvironmentVariableW(u"PROBE_SLOW_DETACH", u"1");
    HANDLE unloader = CreateThread(nullptr, 0, unload, module, 0, nullptr);
    Sleep(10);  // the unloader is in the module's detach now
    HMODULE again = LoadLibraryW(path.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(events(), "ADA");  // loaded afresh once the unload had finished
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(again, "ProbeAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(WaitForSingleObject(unloader, INFINITE), WAIT_OBJECT_0);
    CloseHandle(unloader);
    SetEnvironmentVariableW(u"PROBE_SLOW_DETACH", nullptr);
    FreeLibrary(again);
}

TEST_F(Modules, FailedAttachUnloadsAndReportsInitFailure) {
    SetEnvironmentVariableW(u"PROBE_FAIL_ATTACH", u"1");
    EXPECT_EQ(LoadLibraryW(path.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
    EXPECT_EQ(events(), "AD");
    EXPECT_EQ(LoadLibraryW(u"C:\\Windows\\nothing.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(Modules, SystemModulesAreSimulated) {
    HMODULE kernel = LoadLibraryW(u"C:\\Windows\\System32\\KERNEL32.DLL");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(GetModuleHandleW(u"kernel32.dll"), kernel);
    auto getInfo = reinterpret_cast<void (*)(SYSTEM_INFO*)>(GetProcAddress(kernel, "GetNativeSystemInfo"));
    ASSERT_NE(getInfo, nullptr);
    SYSTEM_INFO info;
    getInfo(&info);
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_TRUE(FreeLibrary(kernel));
    auto numbers = reinterpret_cast<void (*)(DWORD*, DWORD*, DWORD*)>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetNtVersionNumbers"));
    ASSERT_NE(numbers, nullptr);
    DWORD major = 0, minor = 0, build = 0;
    numbers(&major, &minor, &build);
    EXPECT_EQ(major, 6u);
    EXPECT_EQ(minor, 3u);
    EXPECT_EQ(build, 9600u | 0xF0000000u);

    static int calls = 0;
    sim::registerModule("BrlTest.dll", {{"Touch", reinterpret_cast<void (*)()>(+[] { ++calls; })}});
    HMODULE channel = LoadLibraryA("brltest");
    ASSERT_NE(channel, nullptr);
    reinterpret_cast<void (*)()>(GetProcAddress(channel, "Touch"))();
    EXPECT_EQ(calls, 1);
    sim::unregisterModule("BrlTest.dll");
    EXPECT_EQ(LoadLibraryA("brltest.dll"), nullptr);
}

// Killed, but held on its way out until the event is set.
DWORD abandonedOnTheWayOut(void* event) {
    struct Hold {
        HANDLE event;
        ~Hold() { WaitForSingleObject(event, INFINITE); }
    } hold{event};
    Sleep(INFINITE);
    return 0;
}

TEST_F(Modules, LibraryStaysMappedWhileAnAbandonedThreadLives) {
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "ProbeAnswer"));
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE worker = CreateThread(nullptr, 0, abandonedOnTheWayOut, release, 0, nullptr);
    plat::test::VirtualClockScope scope;
    Sleep(10);
    TerminateThread(worker, 1);
    EXPECT_EQ(WaitForSingleObject(worker, 1000), WAIT_TIMEOUT);
    ASSERT_EQ(plat::abandonedThreadCount(), 1u);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(events(), "AD");
    EXPECT_EQ(answer(), 42);  // still mapped
    SetEvent(release);
    EXPECT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    CloseHandle(worker);
    CloseHandle(release);
}

TEST_F(Modules, ExecutableModuleAndShortBuffers) {
    WCHAR name[8];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(nullptr, name, 8), 8u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(name[7], 0);
    EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
    EXPECT_EQ(GetModuleHandleW(u"absent.dll"), nullptr);
}

} // namespace
