// The description's managementProcessor section: with it the machine offers
// the channel library in the system directory, without it none; the section
// is read strictly.
#include <string>

#include "described_machine.h"
#include "platform/module.h"

namespace {

using describedtest::json;

class ManagementProcessorDescription : public describedtest::DescribedMachine {};

TEST_F(ManagementProcessorDescription, TheSectionDecidesWhetherTheChannelLibraryIsThere)
{
    // Each pass differs only in whether the managementProcessor key exists; an empty object is
    // enough to count as present.
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present);
        use(present ? machine({{"managementProcessor", json::object()}}) : machine(json::object()));
        // LOAD_LIBRARY_SEARCH_SYSTEM32 limits the search to the system directory, so a copy of the
        // library anywhere else would not make the load succeed.
        HMODULE library = LoadLibraryExW(u"BrlCi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        EXPECT_EQ(library != nullptr, present);
        if (library != nullptr) {
            WCHAR name[MAX_PATH];
            // GetModuleFileNameW returns the count of characters it wrote, which is used as the
            // string length so only the written path is compared.
            EXPECT_EQ(std::u16string(name, GetModuleFileNameW(library, name, MAX_PATH)),
                      u"C:\\Windows\\System32\\BrlCi.dll");
            // Each of the six exports must resolve; streaming the name shows which one was
            // missing.
            for (const char* function : {"BrlCiInitialize", "BrlCiCreate", "BrlCiSend", "BrlCiRecv",
                                         "BrlCiStatusMessage", "BrlCiClose"}) {
                EXPECT_NE(GetProcAddress(library, function), nullptr) << function;
            }
        }
    }
}

TEST_F(ManagementProcessorDescription, UnknownFieldsAndOtherTypesAreRefused)
{
    // section is the value given for managementProcessor, and message is text the load error must
    // contain.
    struct Case {
        json section;
        std::string message;
    };
    // An object with an unknown key is refused at that key's path, and a value that is not an
    // object is refused at the section's own path.
    const Case cases[] = {
        {{{"present", true}}, "/managementProcessor/present: unknown key"},
        {true, "/managementProcessor"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(load(machine({{"managementProcessor", c.section}}), &error));
        // find is used rather than equality so the error may carry more text; printing it shows
        // the whole error on failure.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

} // namespace
