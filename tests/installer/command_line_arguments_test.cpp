#include <gtest/gtest.h>

#include <string>

#include "os_common/installer/CommandLineArguments.h"
#include "platform/testing.h"

namespace {

TEST(CommandLineArguments, SplitAndConvertedToTheAnsiCodePage)
{
    const std::u16string longArgument(1500, u'x');
    plat::test::setCommandLine(u"\"C:\\Kestrum\\Package\\kestrum_host.exe\" /u \"C:\\a b\\sel.xml\" caf\u00e9\u4e2d " +
                               longArgument);
    Ostrel::CommandLineArguments arguments;
    ASSERT_TRUE(arguments.valid());
    ASSERT_EQ(arguments.count(), 5);
    EXPECT_STREQ(arguments.argv()[0], "C:\\Kestrum\\Package\\kestrum_host.exe");
    EXPECT_STREQ(arguments.argv()[1], "/u");
    EXPECT_STREQ(arguments.argv()[2], "C:\\a b\\sel.xml");
    // Windows-1252 holds the accented letter; what it cannot hold becomes '?'.
    EXPECT_STREQ(arguments.argv()[3], "caf\xe9?");
    // An argument longer than its buffer is still terminated within it.
    EXPECT_LT(std::string(arguments.argv()[4]).size(), 1024u);
}

} // namespace
