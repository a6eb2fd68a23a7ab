// Volume enumeration and the paths each volume is mounted at: drive-letter
// roots from the drives, folder mount points from the partitions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/error.h"
#include "platform/sync.h"
#include "platform/testing.h"
#include "platform/volume.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The volume names the machine uses: kPackage appears only as D:'s drive volume, and kSpare only
// on a partition with no mount points.
const std::string kSystem = "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-100000000000}\\";
const std::string kPackage = "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-200000000000}\\";
const std::string kData = "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-300000000000}\\";
const std::string kSpare = "\\\\?\\Volume{5e1d0c3a-0000-0000-0000-400000000000}\\";

// Walks the search until FindNextVolumeA fails, expecting ERROR_NO_MORE_FILES both at the end and
// when nothing is listed; length goes to every call so a caller can force short buffers.
std::vector<std::string> allVolumes(DWORD length = 1024) {
    std::vector<std::string> names;
    std::vector<char> name(length);
    HANDLE find = FindFirstVolumeA(name.data(), length);
    if (find == INVALID_HANDLE_VALUE) {
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        return names;
    }
    do {
        names.emplace_back(name.data());
    } while (FindNextVolumeA(find, name.data(), length));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindVolumeClose(find));
    return names;
}

// The path names as one text, each NUL shown as '|'.
struct Paths {
    // ok and error come from the call; needed is the character count it reported, NULs included.
    BOOL ok;
    DWORD error;
    DWORD needed;
    std::string text;
};
Paths pathNames(const std::string& volume, DWORD length = 1024) {
    // Pre-filled with 'x'; only the first needed characters are read.
    std::vector<char> buffer(length, 'x');
    Paths p{};
    p.ok = GetVolumePathNamesForVolumeNameA(volume.c_str(), buffer.data(), length, &p.needed);
    p.error = p.ok ? 0 : GetLastError();
    if (p.ok) {
        // For example, the list "C:\", NUL, "C:\Mount\System\", NUL, NUL becomes
        // "C:\|C:\Mount\System\||".
        for (DWORD i = 0; i < p.needed; ++i) {
            p.text += buffer[i] == '\0' ? '|' : buffer[i];
        }
    }
    return p;
}

class Volumes : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent runs from sharing a folder.
        folder = fs::temp_directory_path() / ("ostrel-volumes-" + std::to_string(::getpid()));
        fs::create_directories(folder / "C");
        fs::create_directories(folder / "D");
    }
    void TearDown() override {
        // The machine is reset before its files are removed.
        plat::test::resetMachine();
        fs::remove_all(folder);
    }
    // C: and D: name their volumes; disk0 carries C:'s volume, mounted at a
    // folder too, a data volume at two folders, and a volume no path reaches.
    void load() {
        // Partition n starts at n MiB and is 1 MiB long, so partitions 1 to 3 do not overlap; the
        // id takes n as its last digit.
        const auto partition = [](int number, const std::string& volume) {
            return json{{"number", number},
                        {"offset", number * 1048576},
                        {"length", 1048576},
                        {"type", "{EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}"},
                        {"id", "{5e1d0c3a-0001-0000-0000-00000000000" + std::to_string(number) + "}"},
                        {"volume", volume}};
        };
        json partitions = json::array({partition(1, kSystem), partition(2, kData), partition(3, kSpare)});
        partitions[0]["mountPoints"] = {"C:\\Mount\\System\\"};
        partitions[1]["mountPoints"] = {"C:\\Mount\\Data\\", "D:\\Data\\"};
        const json disk = {{"name", "disk0"},
                           {"address", {{"path", 0}, {"target", 1}, {"lun", 0}}},
                           {"kind", "scsiDisk"},
                           {"identity", {{"vendor", "V"}, {"product", "P"}, {"revision", "R"}, {"serial", "S"}}},
                           {"objects", {"\\\\.\\PhysicalDrive0"}},
                           {"layout", {{"style", "gpt"}, {"diskId", "{5e1d0c3a-0d15-0000-0000-000000000001}"},
                                       {"partitions", partitions}}}};
        // C: uses the system volume that disk0's first partition carries, while D: uses kPackage,
        // which no partition carries.
        const json machine = {
            {"drives", json::array({{{"letter", "C"}, {"folder", "C"}, {"volume", kSystem}, {"disk", 0}},
                                    {{"letter", "D"}, {"folder", "D"}, {"volume", kPackage}, {"disk", 1}}})},
            {"storage", {{"adapters", json::array({{{"name", "sas0"},
                                                    {"pci", {{"vendor", "E0A2"}, {"device", "0D20"}}},
                                                    {"service", "plainsas"},
                                                    {"targets", json::array({disk})}}})}}}};
        // Written to a file because loadMachine reads from a path.
        std::ofstream(folder / "machine.json") << machine.dump(2);
        std::string error;
        ASSERT_TRUE(plat::test::loadMachine((folder / "machine.json").string(), &error)) << error;
    }

    fs::path folder;
};

TEST_F(Volumes, ListsThePartitionsVolumesThenTheDrivesOthers) {
    load();
    // First the partitions' volumes in partition order, then the drives' volumes not yet listed,
    // so kSystem appears only once.
    EXPECT_EQ(allVolumes(), (std::vector<std::string>{kSystem, kData, kSpare, kPackage}));
}

TEST_F(Volumes, ANameThatDoesNotFitIsRefusedAndTheSearchStaysOnIt) {
    load();
    // Each volume name has 49 characters, so 49 bytes is one short of holding the NUL and 50 fits
    // exactly.
    char small[49];
    EXPECT_EQ(FindFirstVolumeA(small, sizeof small), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    char name[50];
    HANDLE find = FindFirstVolumeA(name, sizeof name);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(name, kSystem);
    // A refused call does not move the search: the next successful call still returns the second
    // volume.
    EXPECT_FALSE(FindNextVolumeA(find, small, sizeof small));
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    ASSERT_TRUE(FindNextVolumeA(find, name, sizeof name));
    EXPECT_EQ(name, kData);
    EXPECT_TRUE(FindVolumeClose(find));
    // A closed search handle is no longer valid.
    EXPECT_FALSE(FindVolumeClose(find));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Volumes, PathNamesAreDriveRootsThenFolders) {
    load();
    struct Case {
        std::string volume;
        std::string paths;
    };
    // Drive roots come before folders, each ends in a NUL, and the list ends with one more NUL; a
    // volume with no paths gives only that final NUL; the last case shows the name matches in any
    // case.
    const Case cases[] = {
        {kSystem, "C:\\|C:\\Mount\\System\\||"},
        {kData, "C:\\Mount\\Data\\|D:\\Data\\||"},
        {kSpare, "|"},
        {kPackage, "D:\\||"},
        {"\\\\?\\volume{5E1D0C3A-0000-0000-0000-100000000000}\\", "C:\\|C:\\Mount\\System\\||"},
    };
    for (const Case& c : cases) {
        const Paths p = pathNames(c.volume);
        ASSERT_TRUE(p.ok) << c.volume << ": " << p.error;
        EXPECT_EQ(p.text, c.paths) << c.volume;
        EXPECT_EQ(p.needed, c.paths.size()) << c.volume;
    }
}

TEST_F(Volumes, PathNamesThatDoNotFitGiveTheLengthNeeded) {
    load();
    // kData needs "C:\Mount\Data\" (14 + 1) plus "D:\Data\" (8 + 1) plus the final NUL, 25
    // characters, so 24 is one short.
    const Paths shortBy1 = pathNames(kData, 24);
    EXPECT_FALSE(shortBy1.ok);
    EXPECT_EQ(shortBy1.error, ERROR_MORE_DATA);
    EXPECT_EQ(shortBy1.needed, 25u);
    EXPECT_TRUE(pathNames(kData, 25).ok);
    // An unknown volume, a name without its trailing backslash, and a drive root are all refused
    // as invalid names.
    for (const std::string& other : {std::string("\\\\?\\Volume{5e1d0c3a-0000-0000-0000-900000000000}\\"),
                                     kSystem.substr(0, kSystem.size() - 1), std::string("C:\\")}) {
        const Paths p = pathNames(other);
        EXPECT_FALSE(p.ok) << other;
        EXPECT_EQ(p.error, ERROR_INVALID_NAME) << other;
    }
}

TEST_F(Volumes, TheExampleMachinesSystemDiskHasAMountedAndAnUnmountedVolume) {
    // The environment variable, when set, overrides the fallback built into the test.
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    const std::string example =
        std::string(source != nullptr ? source : OSTREL_SOURCE_DIR_FALLBACK) + "/examples/machine/machine.json";
    std::string error;
    ASSERT_TRUE(plat::test::loadMachine(example, &error)) << error;
    EXPECT_EQ(allVolumes(), (std::vector<std::string>{kSystem, kData, kPackage}));
    EXPECT_EQ(pathNames(kSystem).text, "C:\\||");
    EXPECT_EQ(pathNames(kData).text, "|");
}

TEST_F(Volumes, AMachineWithoutVolumesHasNone) {
    // After a reset alone there is no machine; allVolumes checks that the first call fails with
    // ERROR_NO_MORE_FILES.
    plat::test::resetMachine();
    EXPECT_TRUE(allVolumes().empty());
}

} // namespace
