/*
 * Opens node handles against a simulated machine that holds one adapter object, then checks the
 * handle's open state, protocol, CSMI device number and last error. OpenNode takes the node path
 * and protocol from a DeviceAddress. A "::CSMIDEVID:" suffix on the path is cut off before opening
 * and its number is kept on the handle. A failure keeps the system error on the handle and writes
 * a line to the debug log.
 */
#include "velk/core/DebugLog.h"
#include "velk/core/OutputStream.h"
#include "velk/system/NodeHandle.h"

#include "platform/error.h"
#include "platform/testing.h"
#include "sim/topology.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Core::SysMod;

class TextStream : public Common::OutputStream {
public:
    void Write(const char* data, std::uint64_t length) override { text.append(data, length); }
    std::string text;
};

// A machine with one adapter object, "\\.\Scsi0:".
class NodeHandleTest : public ::testing::Test {
protected:
    // Resets the simulated machine before and after each test, so the object added here never
    // reaches other tests.
    void SetUp() override
    {
        plat::test::resetMachine();
        auto storage = sim::storage();
        // The tests below rely only on an object existing at this path.
        storage->addObject("\\\\.\\Scsi0:", storage->addAdapter("ctrl0", {0x103C, 0x3239, 0x103C, 0x21BD}, "ciss"));
    }
    void TearDown() override { plat::test::resetMachine(); }

    // Builds an address holding just the node path and the protocol.
    static DeviceAddress address(const std::string& path, const std::string& protocol)
    {
        DeviceAddress fields;
        fields[FieldNodePath] = path;
        fields[FieldProtocol] = protocol;
        return fields;
    }
};

TEST_F(NodeHandleTest, OpensTheNodePathAndKeepsTheProtocol)
{
    NodeHandle node;
    EXPECT_FALSE(IsNodeOpen(node));
    OpenNode(address("\\\\.\\Scsi0:", "0"), false, node);
    ASSERT_TRUE(IsNodeOpen(node));
    EXPECT_EQ(node.lastError, 0u);
    EXPECT_EQ(node.protocol, "0");
    // -1 marks a path that had no CSMI suffix.
    EXPECT_EQ(node.csmiDeviceNumber, -1);
    CloseNode(node);
    EXPECT_FALSE(IsNodeOpen(node));
    // Closing also clears the protocol. Closing a handle that is already closed is accepted and
    // leaves it closed.
    EXPECT_EQ(node.protocol, "");
    CloseNode(node);
    EXPECT_FALSE(IsNodeOpen(node));
}

TEST_F(NodeHandleTest, CsmiDeviceSuffixIsCutOffAndKept)
{
    struct Case {
        std::string path;
        int32_t device;
    };
    // The number is read as signed, so "-2" gives -2, and an empty number gives 0.
    const Case cases[] = {
        {"\\\\.\\Scsi0::CSMIDEVID:7", 7},
        {"\\\\.\\Scsi0::CSMIDEVID:-2", -2},
        {"\\\\.\\Scsi0::CSMIDEVID:", 0},
    };
    for (const Case& c : cases) {
        NodeHandle node;
        OpenNode(address(c.path, "3"), true, node);
        EXPECT_TRUE(IsNodeOpen(node)) << c.path;
        EXPECT_EQ(node.csmiDeviceNumber, c.device) << c.path;
        EXPECT_EQ(node.protocol, "3");
    }
    NodeHandle byPath;
    // Opening by path takes no protocol, so the protocol stays empty while the suffix is still
    // parsed.
    OpenNodeByPath("\\\\.\\Scsi0::CSMIDEVID:4", false, byPath);
    EXPECT_TRUE(IsNodeOpen(byPath));
    EXPECT_EQ(byPath.csmiDeviceNumber, 4);
    EXPECT_EQ(byPath.protocol, "");
}

TEST_F(NodeHandleTest, FailedOpenKeepsItsErrorAndLogsIt)
{
    Common::shared_ptr<TextStream> sink(new TextStream);
    // Collects debug log output in memory so the error line can be searched for.
    Common::AddDebugLogStream(0x10, sink);

    NodeHandle node;
    OpenNode(address("\\\\.\\Scsi9::CSMIDEVID:1", "3"), false, node);
    EXPECT_FALSE(IsNodeOpen(node));
    // The simulated machine has no object at Scsi9, and the log line prints this same code as
    // eight hex digits, after the path with its suffix already cut off.
    EXPECT_EQ(node.lastError, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(node.protocol, "3");
    // The protocol and suffix number are kept even though the open failed.
    EXPECT_EQ(node.csmiDeviceNumber, 1);
    EXPECT_NE(sink->text.find("] Error opening node (\\\\.\\Scsi9:). Code: 0x00000002\n"), std::string::npos)
        << sink->text;

    // Opening again starts afresh: the earlier error and number are gone.
    OpenNode(address("\\\\.\\Scsi0:", "0"), false, node);
    EXPECT_TRUE(IsNodeOpen(node));
    EXPECT_EQ(node.lastError, 0u);
    EXPECT_EQ(node.csmiDeviceNumber, -1);

    NodeHandle empty;
    // An address without a node path fails to open and still leaves a nonzero error.
    OpenNode(DeviceAddress{}, false, empty);
    EXPECT_FALSE(IsNodeOpen(empty));
    EXPECT_NE(empty.lastError, 0u);
}

}  // namespace
