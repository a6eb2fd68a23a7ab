#include <gtest/gtest.h>

#include <string>

#include "os_common/xml/XmlHandlerElement.h"
#include "os_common/xml/file/TaskXmlHandler.h"
#include "os_common/xml/file/XmlFileConstants.h"

namespace {

TEST(TaskXml, BuiltInTaskAllowsOnlineUse)
{
    Ostrel::TaskXmlHandler handler;
    EXPECT_TRUE(handler.isOnlineAllowed());
    EXPECT_EQ(handler.getElement("installation/install/install_caps")->getAttributeValue("online"), "yes");
    EXPECT_EQ(Ostrel::defaultTaskXml,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<task>\n  <installation>\n    <install>\n      "
              "<install_caps online=\"yes\"/>\n    </install>\n  </installation>\n</task>\n");
}

TEST(TaskXml, OnlineValues)
{
    struct Case {
        std::string caps;
        bool online;
        std::string failure;  // the validation detail, empty when it loads
    };
    const Case cases[] = {
        {"<install_caps online=\"Yes\"/>", true, ""},
        {"<install_caps online=\" yes \"/>", true, ""},
        {"<install_caps online=\"YES please\"/>", true, ""},
        {"<install_caps online=\"no\"/>", false, ""},
        {"<install_caps online=\"true\"/>", false, ""},
        {"<install_caps online=\"\"/>", false, "Attribute Value At: installation/install/install_caps/online"},
        {"<install_caps/>", false, "Attribute Value At: installation/install/install_caps/online"},
    };
    for (const Case& c : cases) {
        Ostrel::TaskXmlHandler handler;
        std::string failure;
        try {
            handler.parse("<task><installation><install>" + c.caps + "</install></installation></task>");
        } catch (const Xml::XmlHandlerBase::InvalidOrMissingTagException& e) {
            failure = e.details();
            EXPECT_EQ(e.file(), "..\\os_common\\xml\\file\\taskXmlHandler");
            EXPECT_EQ(e.line(), 46);
        }
        EXPECT_EQ(failure, c.failure) << c.caps;
        if (failure.empty()) {
            EXPECT_EQ(handler.isOnlineAllowed(), c.online) << c.caps;
        }
    }
}

TEST(TaskXml, UserOptionElementForm)
{
    Xml::XmlHandlerElement options("user_options", "");
    Ostrel::appendUserOption({"Use deferred update on selected devices", "false"}, &options);
    EXPECT_EQ(options.toString(),
              "<user_options>\n\t<user_option name=\"Use deferred update on selected devices\" value=\"false\" />\n"
              "</user_options>\n");
    options.clear();
}

} // namespace
