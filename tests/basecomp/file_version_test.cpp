// File version records read from the machine's version resources and last
// writes, their comparisons, and the device handle's control requests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Source/basecomp/DeviceHandle.h"
#include "Source/basecomp/FileVersionRecord.h"
#include "platform/described_machine.h"
#include "platform/disk_ioctl.h"
#include "platform/error.h"
#include "platform/file.h"

namespace {

using describedtest::json;

// Only kDriver is listed in the described machine's files with a version text; kPlain gets bytes
// and a write time but no version resource, which the test of files without one relies on.
constexpr const char16_t* kDriver = u"C:\\Windows\\System32\\drivers\\xqdrv.sys";
constexpr const char16_t* kPlain = u"C:\\Windows\\System32\\drivers\\plain.sys";
// 2026-03-05 14:07:09 UTC.
constexpr time_t kWritten = 1772719629;

// Each test gets a described machine with one versioned file, one storage adapter whose single
// disk target is reachable as PhysicalDrive0, and a time zone sixty minutes ahead of UTC.
class FileVersions : public describedtest::DescribedMachine {
protected:
    void SetUp() override {
        DescribedMachine::SetUp();
        // The host folder must exist before write() runs, because the ofstream there does not
        // create missing directories and utimensat would then fail.
        std::filesystem::create_directories(folder / "C" / "Windows" / "System32" / "drivers");
        json files = json::array({{{"path", "C:\\Windows\\System32\\drivers\\xqdrv.sys"},
                                   {"fileVersion", "1.2.3.10 (build lab)"}}});
        json storage = {
            {"adapters",
             json::array({{{"name", "ctrl0"},
                           {"pci", {{"vendor", "E0A1"}, {"device", "0C10"}}},
                           {"service", "XQCISSS3"},
                           {"targets",
                            json::array({{{"name", "disk0"},
                                          {"address", {{"path", 0}, {"target", 1}, {"lun", 0}}},
                                          {"kind", "scsiDisk"},
                                          {"identity",
                                           {{"vendor", "SIMVEND"}, {"product", "disk0"}, {"revision", "A100"},
                                            {"serial", "S0"}}},
                                          {"objects", {"\\\\.\\PhysicalDrive0"}}}})}}})}};
        // The offsetMinutes of 60 is what moves the record's date and time texts an hour past the
        // UTC instant held in kWritten.
        use(machine({{"files", files}, {"storage", storage}, {"timeZone", {{"offsetMinutes", 60}}}}));
        write(kDriver, "driver bytes");
        write(kPlain, "0123456789");
    }

    // Maps the machine path to its host file, writes the bytes and then pins both timestamps, so
    // the write time the records read does not depend on when the suite ran; the ASSERT inside
    // leaves only this helper on failure.
    static void write(const std::u16string& path, const std::string& content) {
        const std::string host = plat::toHostPath(path);
        std::ofstream(host, std::ios::binary) << content;
        // The first entry is the access time and the second the modification time; both get
        // kWritten with no nanoseconds.
        const struct timespec times[2] = {{kWritten, 0}, {kWritten, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
    }
};

TEST_F(FileVersions, RecordFromAPathReadsVersionSizeAndLocalWriteTime) {
    const CFileVersionRecord record(kDriver);
    EXPECT_TRUE(record.HasVersion());
    // The described text carries a suffix after the four numbers, and neither version text keeps
    // it.
    EXPECT_EQ(record.FileVersionText(), CStr(u"1.2.3.10"));
    EXPECT_EQ(record.ProductVersionText(), CStr(u"1.2.3.10"));
    // 12 is the length of "driver bytes", the content SetUp wrote.
    EXPECT_EQ(record.FileSize(), 12u);
    // The machine's local time is an hour ahead of UTC.
    EXPECT_EQ(record.DateText(), CStr(u"3/5/2026"));
    EXPECT_EQ(record.TimeText(), CStr(u"3:07 PM"));
    // The described resource carries no company or internal name.
    EXPECT_EQ(record.CompanyName(), CStr());
    EXPECT_EQ(record.InternalName(), CStr());
}

TEST_F(FileVersions, FilesWithoutAVersionResource) {
    // Size and write time are read; the version stays unknown.
    CFileVersionRecord plain(kPlain);
    // Load returns 0 here although the file exists and its size and write time come through.
    EXPECT_EQ(plain.Load(), 0);
    EXPECT_EQ(plain.FileSize(), 10u);
    // True through the write time alone, which the test of values shows is enough for HasVersion.
    EXPECT_TRUE(plain.HasVersion());
    EXPECT_EQ(plain.FileVersionText(), CStr());

    // Nothing is read from a path the machine lacks, so the size stays 0 and there is no version.
    const CFileVersionRecord missing(u"C:\\Windows\\missing.sys");
    EXPECT_FALSE(missing.HasVersion());
    EXPECT_EQ(missing.FileVersionText(), CStr());
    EXPECT_EQ(missing.FileSize(), 0u);

    CFileVersionRecord empty;
    // A record built with no path still answers Load with 0 and reports no version.
    EXPECT_EQ(empty.Load(), 0);
    EXPECT_FALSE(empty.HasVersion());
}

TEST_F(FileVersions, APathWithoutADriveIsNotReadFromTheCurrentDirectory) {
    // The file does exist in this current directory, so the false result shows a drive-less name
    // is not resolved against it.
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Windows\\System32\\drivers"));
    const CFileVersionRecord relative(u"xqdrv.sys");
    EXPECT_FALSE(relative.HasVersion());
}

TEST(FileVersionRecord, ComparesTheFileVersionUnsigned) {
    // Every record shares all arguments but the third and fourth, so each comparison below turns
    // only on the file version's two 32-bit halves.
    const auto record = [](DWORD ms, DWORD ls) { return CFileVersionRecord(9, 9, ms, ls, 0, 0, u"Maker", 5, 77); };
    struct Case {
        CFileVersionRecord first;
        CFileVersionRecord second;
        bool same;
        bool newer;  // first newer than second
        bool older;  // first older than second
    };
    // Row four sets the top bit of its high half; read as signed it would be negative and so
    // older, so the expected "newer" shows an unsigned compare. Row five shows the high half
    // decides first: 0x00010000 with low 0xFFFFFFFF is older than 0x00020000 with low 0.
    const Case cases[] = {
        {record(0x00010002, 0x00030004), record(0x00010002, 0x0003000A), false, false, true},
        {record(0x00010002, 0x0003000A), record(0x00010002, 0x00030004), false, true, false},
        {record(0x00010002, 0x00030004), record(0x00010002, 0x00030004), true, false, false},
        {record(0x9C400000, 0), record(0x00010000, 0xFFFFFFFF), false, true, false},
        {record(0x00010000, 0xFFFFFFFF), record(0x00020000, 0), false, false, true},
    };
    // The row index is streamed into each expectation so a failure names its row.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(c.first.IsSameVersion(c.second), c.same) << i;
        EXPECT_EQ(c.first.IsNewerThan(c.second), c.newer) << i;
        EXPECT_EQ(CFileVersionRecord::IsOlderThan(c.first, c.second), c.older) << i;
    }
}

TEST(FileVersionRecord, ValuesAndTexts) {
    CFileVersionRecord values(0x00050006, 0x00070008, 0x00010002, 0x00030004, 0, 0, u"Maker", 5, 77);
    EXPECT_EQ(values.CompanyName(), CStr(u"Maker"));
    EXPECT_EQ(values.ExtraValue(), 5);
    EXPECT_EQ(values.FileSize(), 77u);
    EXPECT_EQ(values.FileVersionText(), CStr());  // texts are made on request
    values.MakeTexts();
    EXPECT_EQ(values.FileVersionText(), CStr(u"1.2.3.4"));
    EXPECT_EQ(values.ProductVersionText(), CStr(u"5.6.7.8"));
    // Reset clears the version numbers, the company name and the size alike.
    values.Reset();
    EXPECT_FALSE(values.HasVersion());
    EXPECT_EQ(values.CompanyName(), CStr());
    EXPECT_EQ(values.FileSize(), 0u);

    // A write time alone counts as a version.
    const CFileVersionRecord written(0, 0, 0, 0, 1, 0, nullptr, 0, 0);
    // Only the fifth argument, the write time, is nonzero in this record.
    EXPECT_TRUE(written.HasVersion());
}

TEST_F(FileVersions, DeviceHandleSendsControlRequests) {
    CDeviceHandle device;
    EXPECT_FALSE(device.IsValid());
    device.Close();  // never opened: nothing to close
    // PhysicalDrive0 is the object the described storage target lists.
    device.Open(u"\\\\.\\PhysicalDrive0");
    ASSERT_TRUE(device.IsValid());
    STORAGE_DEVICE_NUMBER number = {};
    // Presetting 99 makes the later 0 prove the request filled the buffer.
    number.DeviceNumber = 99;
    DWORD returned = 0;
    // The first buffer pair receives the answer, and returned gets the number of bytes written
    // into it.
    EXPECT_TRUE(device.ControlWithCount(IOCTL_STORAGE_GET_DEVICE_NUMBER, &number, sizeof number, nullptr, 0,
                                        &returned));
    EXPECT_EQ(returned, sizeof number);
    EXPECT_EQ(number.DeviceNumber, 0u);
    EXPECT_TRUE(device.Control(IOCTL_STORAGE_GET_DEVICE_NUMBER, &number, sizeof number, &number, sizeof number));
    // A closed device and a failed open are both invalid but differ: Close leaves nullptr, while a
    // failed Open leaves INVALID_HANDLE_VALUE.
    device.Close();
    EXPECT_FALSE(device.IsValid());
    EXPECT_EQ(device.Handle(), nullptr);

    // No drive 7 is described, so this open fails.
    device.Open(u"\\\\.\\PhysicalDrive7");
    EXPECT_FALSE(device.IsValid());
    EXPECT_EQ(device.Handle(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(device.Control(IOCTL_STORAGE_GET_DEVICE_NUMBER, &number, sizeof number, nullptr, 0));
}

} // namespace
