// The simulated machine's environment, looked up ignoring case.
#include <gtest/gtest.h>

#include <string>

#include "platform/environment.h"
#include "platform/error.h"
#include "platform/testing.h"

namespace {

// The fixture resets the simulated machine before and after each test, so a variable set by one
// test is gone in the next.
class Environment : public ::testing::Test {
protected:
    void SetUp() override { plat::test::resetMachine(); }
    void TearDown() override { plat::test::resetMachine(); }
};

TEST_F(Environment, LooksUpIgnoringCaseAndKeepsTheMachineView) {
    WCHAR buffer[64];
    // When the buffer is big enough, the result is the length without the terminating zero, so
    // "C:" gives 2.
    EXPECT_EQ(GetEnvironmentVariableW(u"SYSTEMDRIVE", buffer, 64), 2u);
    EXPECT_EQ(std::u16string(buffer), u"C:");
    EXPECT_STREQ(plat::getenv("systemroot"), "C:\\Windows");
    EXPECT_EQ(std::u16string(_wgetenv(u"Temp")), u"C:\\Windows\\Temp");
    // The process's own environment is not the machine's.
    EXPECT_EQ(plat::getenv("PATH"), nullptr);
    // A name the machine lacks gives 0 and sets ERROR_ENVVAR_NOT_FOUND, which the next line
    // checks.
    EXPECT_EQ(GetEnvironmentVariableW(u"HOME", buffer, 64), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
}

TEST_F(Environment, SetUnsetAndBufferSizes) {
    EXPECT_TRUE(SetEnvironmentVariableW(u"Quellan", u"1"));
    EXPECT_STREQ(plat::getenv("QUELLAN"), "1");
    // The narrow setter reaches the variable set through the wide call under another case, and
    // replaces its value; the byte 0xE9 reads back as U+00E9.
    EXPECT_EQ(_putenv_s("quellan", "caf\xe9"), 0);
    EXPECT_EQ(std::u16string(_wgetenv(u"QUELLAN")), u"caf\u00e9");
    WCHAR small[3];
    EXPECT_EQ(GetEnvironmentVariableW(u"quellan", small, 3), 5u);  // needed, with the zero
    // A null buffer of size zero asks for the same needed size.
    EXPECT_EQ(GetEnvironmentVariableW(u"quellan", nullptr, 0), 5u);
    EXPECT_EQ(_putenv_s("QUELLAN", ""), 0);  // empty removes
    EXPECT_EQ(plat::getenv("Quellan"), nullptr);
    EXPECT_TRUE(SetEnvironmentVariableA("ZRV_BOOTENV_SMPJTB", "x"));
    // A null value removes the variable, and the upper-case lookup below confirms it.
    EXPECT_TRUE(SetEnvironmentVariableW(u"zrv_bootenv_smpjtb", nullptr));
    EXPECT_EQ(_wgetenv(u"ZRV_BOOTENV_SMPJTB"), nullptr);
    // A name holding '=' is refused, and so is an empty name.
    EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
    EXPECT_EQ(_wputenv_s(u"", u"x"), EINVAL);
}

TEST_F(Environment, ExpandsDefinedReferencesOnly) {
    WCHAR out[128];
    const DWORD n = ExpandEnvironmentStringsW(u"%systemdrive%\\ridurerad\\log\\%NOPE%%", out, 128);
    EXPECT_EQ(std::u16string(out), u"C:\\ridurerad\\log\\%NOPE%%");
    EXPECT_EQ(n, std::u16string(out).size() + 1);
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%SystemRoot%", nullptr, 0), 11u);
    char narrow[64];
    ExpandEnvironmentStringsA("%WINDIR%\\x", narrow, 64);
    EXPECT_STREQ(narrow, "C:\\Windows\\x");
}

} // namespace
