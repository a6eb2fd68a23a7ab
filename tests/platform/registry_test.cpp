// The registry keys of a machine description, opened and enumerated through
// the stand-in's registry calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_values.h"
#include "platform/testing.h"

namespace {

namespace fs = std::filesystem;

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ostrel-registry-" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "c");
    }
    void TearDown() override {
        plat::test::resetMachine();
        fs::remove_all(dir_);
    }

    // Loads a machine whose description has the given "registry" section.
    bool load(const std::string& registry, std::string* error = nullptr) {
        std::ofstream(dir_ / "m.json") << R"({"drives":[{"letter":"C","folder":"c"}],"registry":)" << registry << "}";
        return plat::test::loadMachine((dir_ / "m.json").string(), error);
    }

    // The names RegEnumKeyExA gives for `key`, up to ERROR_NO_MORE_ITEMS.
    static std::vector<std::string> subkeys(HKEY key) {
        std::vector<std::string> names;
        for (DWORD index = 0;; ++index) {
            char name[256];
            DWORD length = sizeof name;
            const LSTATUS status = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (status != ERROR_SUCCESS) {
                EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
                return names;
            }
            EXPECT_EQ(length, std::string(name).size());
            names.emplace_back(name);
        }
    }

    fs::path dir_;
};

TEST_F(Registry, DefaultMachineHasNoKeys) {
    plat::test::resetMachine();
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(subkeys(HKEY_LOCAL_MACHINE).empty());
}

TEST_F(Registry, DescribedKeysAndTheirParentsOpenAndEnumerateInNameOrder) {
    ASSERT_TRUE(load(R"({"HKEY_LOCAL_MACHINE":{
        "HARDWARE\\ACPI\\DSDT\\XQ\\cell1":{},
        "HARDWARE\\ACPI\\DSDT\\XQ\\Board":{"_comment":"keys hold nothing else yet"},
        "HARDWARE\\ACPI\\DSDT\\XQ\\CELL0\\Sub":{},
        "HARDWARE\\ACPI\\DSDTX":{},
        "SOFTWARE":{}}})"));
    EXPECT_EQ(subkeys(HKEY_LOCAL_MACHINE), (std::vector<std::string>{"HARDWARE", "SOFTWARE"}));

    HKEY xq = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "hardware\\acpi\\dsdt\\xq", 0, KEY_READ, &xq), ERROR_SUCCESS);
    EXPECT_EQ(subkeys(xq), (std::vector<std::string>{"Board", "CELL0", "cell1"}));

    // Relative to an open key; an empty name opens the key again.
    HKEY cell = nullptr;
    ASSERT_EQ(RegOpenKeyExA(xq, "Cell0", 0, KEY_ENUMERATE_SUB_KEYS, &cell), ERROR_SUCCESS);
    EXPECT_EQ(subkeys(cell), (std::vector<std::string>{"Sub"}));
    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExA(cell, "", 0, KEY_READ, &again), ERROR_SUCCESS);
    EXPECT_EQ(subkeys(again), (std::vector<std::string>{"Sub"}));
    EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(cell), ERROR_SUCCESS);

    HKEY dsdt = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\ACPI\\DSDT", 0, KEY_READ, &dsdt), ERROR_SUCCESS);
    EXPECT_EQ(subkeys(dsdt), (std::vector<std::string>{"XQ"})) << "a name that only begins alike is no subkey";
    EXPECT_EQ(RegCloseKey(dsdt), ERROR_SUCCESS);

    HKEY missing = nullptr;
    for (const char* name : {"HARDWARE\\ACPI\\DSD", "HARDWARE\\ACPI\\DSDT\\XQ\\CELL", "SOFTWARE\\X", "\\HARDWARE"}) {
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, name, 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND) << name;
    }
    EXPECT_EQ(RegCloseKey(xq), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST_F(Registry, EnumerationErrors) {
    ASSERT_TRUE(load(R"({"HKEY_LOCAL_MACHINE":{"A\\LongerName":{}}})"));
    HKEY a = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "A", 0, KEY_QUERY_VALUE, &a), ERROR_SUCCESS);
    char name[10];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(a, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED)
        << "opened without KEY_ENUMERATE_SUB_KEYS";
    EXPECT_EQ(RegCloseKey(a), ERROR_SUCCESS);

    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "A", 0, KEY_READ, &a), ERROR_SUCCESS);
    length = sizeof name;  // the name's 10 characters fit, its zero does not
    EXPECT_EQ(RegEnumKeyExA(a, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    char className[8] = "x";
    DWORD classLength = sizeof className;
    FILETIME written{1, 1};
    char wide[12];
    length = sizeof wide;
    EXPECT_EQ(RegEnumKeyExA(a, 0, wide, &length, nullptr, className, &classLength, &written), ERROR_SUCCESS);
    EXPECT_STREQ(wide, "LongerName");
    EXPECT_EQ(length, 10u);
    EXPECT_STREQ(className, "");
    EXPECT_EQ(classLength, 0u);
    EXPECT_EQ(written.dwLowDateTime | written.dwHighDateTime, 0u);
    length = sizeof wide;
    EXPECT_EQ(RegEnumKeyExA(a, 1, wide, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumKeyExA(a, 0, nullptr, &length, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "A", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);

    // A closed key is no longer a handle.
    EXPECT_EQ(RegCloseKey(a), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(a), ERROR_INVALID_HANDLE);
    length = sizeof wide;
    EXPECT_EQ(RegEnumKeyExA(a, 0, wide, &length, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    HKEY b = nullptr;
    EXPECT_EQ(RegOpenKeyExA(a, "LongerName", 0, KEY_READ, &b), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, UnusableRegistrySectionsNameTheField) {
    struct Case {
        const char* registry;
        const char* reason;
    };
    const Case cases[] = {
        {R"([])", "/registry: expected an object"},
        {R"({"HKEY_CURRENT_USER":{}})", "/registry/HKEY_CURRENT_USER: unknown key"},
        {R"({"HKEY_LOCAL_MACHINE":{"A":{"V":{}}}})", "/registry/HKEY_LOCAL_MACHINE/A/V/type: is missing"},
        {R"({"HKEY_LOCAL_MACHINE":{"A":{"V":{"type":"REG_DWORD","data":1}}}})", "/A/V/type: the type is"},
        {R"({"HKEY_LOCAL_MACHINE":{"A":{"V":{"type":"REG_MULTI_SZ","data":["a",""]}}}})",
         "/A/V/data/1: a text of a list is not empty"},
        {R"({"HKEY_LOCAL_MACHINE":{"A":{"V":{"type":"REG_SZ","data":"a"},"v":{"type":"REG_SZ","data":"b"}}}})",
         "/A/v: the value is described twice"},
        {R"({"HKEY_LOCAL_MACHINE":{"A":{"V":{"type":"REG_SZ","data":"a","size":1}}}})", "/A/V/size: unknown key"},
        {R"({"HKEY_LOCAL_MACHINE":{"A":1}})", "/registry/HKEY_LOCAL_MACHINE/A: expected an object"},
        {R"({"HKEY_LOCAL_MACHINE":{"":{}}})", "/registry/HKEY_LOCAL_MACHINE/: a key path is"},
        {R"({"HKEY_LOCAL_MACHINE":{"\\A":{}}})", "a key path is"},
        {R"({"HKEY_LOCAL_MACHINE":{"A\\":{}}})", "a key path is"},
        {R"({"HKEY_LOCAL_MACHINE":{"A\\\\B":{}}})", "a key path is"},
        {R"({"HKEY_LOCAL_MACHINE":{"A\\B":{},"a\\b":{}}})", "/registry/HKEY_LOCAL_MACHINE/a\\b: the key is described twice"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(load(c.registry, &error)) << c.registry;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.registry << "\n" << error;
    }
    std::string error;
    EXPECT_TRUE(load(R"({"HKEY_LOCAL_MACHINE":{"A\\)" + std::string(255, 'n') + R"(":{}}})", &error)) << error;
    EXPECT_FALSE(load(R"({"HKEY_LOCAL_MACHINE":{"A\\)" + std::string(256, 'n') + R"(":{}}})", &error));
    EXPECT_NE(error.find("a key path is"), std::string::npos) << error;
}

TEST_F(Registry, DescribedValuesReadThroughAnOpenKey) {
    ASSERT_TRUE(load(R"({"HKEY_LOCAL_MACHINE":{"A\\B":{
        "List":{"type":"REG_MULTI_SZ","data":["one","two"]},
        "Text":{"type":"REG_SZ","data":"caf\u00e9"}}}})"));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "a\\b", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExA(key, "list", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(size, 9u);
    char data[16] = {};
    size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "List", nullptr, &type, reinterpret_cast<LPBYTE>(data), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 9u);
    size = sizeof data;
    ASSERT_EQ(RegQueryValueExA(key, "List", nullptr, &type, reinterpret_cast<LPBYTE>(data), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(data, size), std::string("one\0two\0\0", 9));
    size = sizeof data;
    ASSERT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, reinterpret_cast<LPBYTE>(data), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::string(data, size), std::string("caf\xE9\0", 5));
    EXPECT_EQ(RegQueryValueExA(key, "Other", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    // The parent exists but holds no values; a key opened without
    // KEY_QUERY_VALUE cannot be read.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "A", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, "List", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "A\\B", 0, KEY_ENUMERATE_SUB_KEYS, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, "List", nullptr, &type, nullptr, &size), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    EXPECT_EQ(RegQueryValueExA(key, "List", nullptr, &type, nullptr, &size), ERROR_INVALID_HANDLE);
}

} // namespace
