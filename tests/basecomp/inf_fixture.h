// An INF package in a folder of a fresh machine, and the files around it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Source/basecomp/Inf.h"
#include "component_fixture.h"
#include "installer/startup_fixture.h"
#include "platform/file.h"

namespace basecomptest {

// A CInf whose fields the tests read.
class TestInf : public CInf {
public:
    using CInf::CInf;
    using CInf::copyFilesSections_;
    using CInf::destinationDirs_;
    using CInf::serviceSections_;
    using CInf::settingsSections_;
    using CInf::sourceDirectory_;
};

inline bool fileExists(const std::u16string& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class InfMachine : public ComponentMachine {
protected:
    void SetUp() override
    {
        ComponentMachine::SetUp();
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Package", nullptr));
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Target", nullptr));
    }
    // Writes C:\Package\pkg.inf with a [Version] section and the text.
    static void writeInf(const std::string& text)
    {
        installertest::writeFile(u"C:\\Package\\pkg.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n" + text);
    }
};

} // namespace basecomptest
