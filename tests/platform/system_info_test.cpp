// Identity answers of the default machine: versions, version checks, names
// and the sockets layer.
#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "platform/sockets.h"
#include "platform/system_info.h"
#include "platform/testing.h"

namespace {

// Tests the simulated machine's identity calls against fixed expectations: a 6.3 server with four
// AMD64 processors, a host name and DNS domain, and a sockets layer that must be started before
// names can be read or resolved. SetUp resets the machine before every test, so state such as a
// started or cleaned-up sockets layer does not carry into the next test. Each test calls the APIs
// directly and checks the return values, plus the last-error code wherever a call fails.
class SystemInfo : public ::testing::Test {
protected:
    void SetUp() override { plat::test::resetMachine(); }
};

TEST_F(SystemInfo, VersionAnswersFollowTheStructureSize) {
    OSVERSIONINFOW small{};
    small.dwOSVersionInfoSize = sizeof small;
    ASSERT_TRUE(GetVersionExW(&small));
    EXPECT_EQ(small.dwMajorVersion, 6u);
    EXPECT_EQ(small.dwPlatformId, VER_PLATFORM_WIN32_NT);
    OSVERSIONINFOEXA ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionExA(&ex));
    EXPECT_EQ(ex.wProductType, VER_NT_SERVER);
    OSVERSIONINFOW wrong{};
    // 12 matches neither version structure size, so the call fails instead of filling part of the
    // structure.
    wrong.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExW(&wrong));
    // In the low word of GetVersion the major version is the low byte and the minor the high byte,
    // so 6.3 reads as 0x0306.
    EXPECT_EQ(GetVersion() & 0xFFFF, 0x0306u);
    DWORD product = 0;
    EXPECT_TRUE(GetProductInfo(6, 3, 0, 0, &product));
    EXPECT_EQ(product, 7u);
}

TEST_F(SystemInfo, VerifyVersionInfoComparesMajorMinorAndServicePackTogether) {
    struct Case {
        DWORD major, minor;
        WORD spMajor;
        BYTE condition;
        BOOL met;
    };
    // The machine is 6.3 without a service pack.
    const Case cases[] = {
        {6, 3, 0, VER_GREATER_EQUAL, TRUE}, {6, 2, 5, VER_GREATER_EQUAL, TRUE}, {6, 4, 0, VER_GREATER_EQUAL, FALSE},
        {5, 9, 9, VER_GREATER, TRUE},       {6, 3, 1, VER_LESS, TRUE},          {6, 3, 0, VER_EQUAL, TRUE},
        {10, 0, 0, VER_GREATER_EQUAL, FALSE},
    };
    for (const Case& c : cases) {
        OSVERSIONINFOEXA wanted{};
        wanted.dwOSVersionInfoSize = sizeof wanted;
        wanted.dwMajorVersion = c.major;
        wanted.dwMinorVersion = c.minor;
        wanted.wServicePackMajor = c.spMajor;
        ULONGLONG mask = 0;
        // The same condition is set on all three fields, so they are compared as one
        // major.minor.sp triple, most significant first. For example, {6, 2, 5} with
        // VER_GREATER_EQUAL is met: 6.3.0 already exceeds it at the minor version, although the
        // service pack 0 is below 5.
        mask = VerSetConditionMask(mask, VER_MAJORVERSION, c.condition);
        mask = VerSetConditionMask(mask, VER_MINORVERSION, c.condition);
        mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, c.condition);
        // Cleared so that, for an unmet case, the check below sees only the error the comparison
        // set.
        SetLastError(0);
        EXPECT_EQ(VerifyVersionInfoA(&wanted, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask), c.met)
            << c.major << "." << c.minor << " sp" << c.spMajor << " condition " << int(c.condition);
        if (!c.met) {
            EXPECT_EQ(GetLastError(), ERROR_OLD_WIN_VERSION);
        }
    }
    OSVERSIONINFOEXA server{};
    server.wProductType = VER_NT_WORKSTATION;
    // The machine reports VER_NT_SERVER, so requiring VER_NT_WORKSTATION with VER_EQUAL is not
    // met.
    EXPECT_FALSE(VerifyVersionInfoA(&server, VER_PRODUCT_TYPE, VerSetConditionMask(0, VER_PRODUCT_TYPE, VER_EQUAL)));
}

TEST_F(SystemInfo, NamesAndSockets) {
    SYSTEM_INFO info;
    GetNativeSystemInfo(&info);
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_EQ(info.dwNumberOfProcessors, 4u);
    char name[32];
    EXPECT_EQ(plat::gethostname(name, sizeof name), SOCKET_ERROR);  // not started
    WSADATA data;
    // A 1.1 request is refused with WSAVERNOTSUPPORTED; the 2.2 request that follows starts the
    // layer.
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), &data), WSAVERNOTSUPPORTED);
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    // A 4-byte buffer cannot hold the 7-character name and its terminator.
    EXPECT_EQ(plat::gethostname(name, 4), SOCKET_ERROR);
    ASSERT_EQ(plat::gethostname(name, sizeof name), 0);
    EXPECT_STREQ(name, "SIMHOST");
    // The machine's own short name resolves to its fully qualified name. An unknown name gives
    // null and WSAHOST_NOT_FOUND.
    const plat::HostEntry* host = plat::gethostbyname(name);
    ASSERT_NE(host, nullptr);
    EXPECT_STREQ(host->h_name, "simhost.example.test");
    EXPECT_EQ(plat::gethostbyname("other"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
    EXPECT_EQ(WSACleanup(), 0);
    // The second cleanup has no matching startup left and fails.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    WCHAR wide[32];
    DWORD size = 32;
    EXPECT_TRUE(GetComputerNameExW(ComputerNameDnsDomain, wide, &size));
    EXPECT_EQ(std::u16string(wide), u"example.test");
    // On success, size is the character count without the terminator: 12 for the 12-character
    // domain.
    EXPECT_EQ(size, 12u);
    size = 3;
    EXPECT_FALSE(GetComputerNameExW(ComputerNameDnsFullyQualified, wide, &size));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    // On ERROR_MORE_DATA, size is the count needed including the terminator: the 20-character
    // fully qualified name plus one gives 21.
    EXPECT_EQ(size, 21u);
}

} // namespace
