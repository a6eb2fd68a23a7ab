#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "os_common/ui/GetOptLong.h"
#include "os_common/ui/OptionParser.h"
#include "platform/environment.h"
#include "startup_fixture.h"

using installertest::InstallerFixture;
using testing::HasSubstr;

namespace {

using Options = InstallerFixture;

// Parses with the system's option table: the options given, their values and
// the remaining arguments, or the parse failure's details.
struct Outcome {
    std::map<std::string, std::string> given;  // option (letter or long name) -> value
    std::vector<std::string> remaining;
    std::string failure;
};

Outcome scan(OptionParser& parser, std::vector<std::string> args)
{
    args.insert(args.begin(), "host");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    Outcome outcome;
    try {
        parser.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const OptionParser::FailedParseException& e) {
        outcome.failure = e.details();
        return outcome;
    }
    for (const OptionParser::OptionRecord& record : parser.records()) {
        if (record.given != 0) {
            const std::string key =
                record.longName.empty() ? std::string(1, static_cast<char>(record.shortCode)) : record.longName;
            outcome.given[key] = record.value;
        }
    }
    outcome.remaining = parser.arguments();
    return outcome;
}

TEST_F(Options, ScanningTable)
{
    installer->registerOptions();
    OptionParser& parser = installer->parser();
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> given;
        std::vector<std::string> remaining;
        std::string failure;
    };
    const Case cases[] = {
        // Long names, letters and clusters.
        {{"/silent"}, {{"silent", ""}}, {}, ""},
        {{"/s"}, {{"silent", ""}}, {}, ""},
        {{"/sf"}, {{"silent", ""}, {"force", ""}}, {}, ""},
        {{"/e", "/downgrade", "/force-ignore-bad-dev-status"},
         {{"rewrite", ""}, {"downgrade", ""}, {"force-ignore-bad-dev-status", ""}},
         {},
         ""},
        {{"/reboot", "/tpmbypass"}, {{"reboot", ""}, {"tpmbypass", ""}}, {}, ""},
        {{"/rewrite", "/g", "/force", "/force-ignore-timeouts", "/aux-power-cycle", "/deferred", "/verbose_log", "/r"},
         {{"rewrite", ""},
          {"downgrade", ""},
          {"force", ""},
          {"force-ignore-timeouts", ""},
          {"aux-power-cycle", ""},
          {"deferred", ""},
          {"verbose_log", ""},
          {"reboot", ""}},
         {},
         ""},
        // A cluster may end in an option that takes an argument.
        {{"/sfu", "sel.xml"}, {{"silent", ""}, {"force", ""}, {"u", "sel.xml"}}, {}, ""},
        {{"/sdC:\\out.xml"}, {{"silent", ""}, {"d", "C:\\out.xml"}}, {}, ""},
        {{"/sz"}, {}, {}, "Unknown/Unexpected Option(s) at: /sz"},
        // No abbreviations; "-" is no prefix; bare words are not options.
        {{"/sil"}, {}, {}, "Unknown/Unexpected Option(s) at: /sil"},
        {{"-s"}, {}, {}, "Unknown/Unexpected Option(s) at: -s"},
        {{"package.xml"}, {}, {}, "Unknown/Unexpected Option(s) at: package.xml"},
        {{"/x"}, {}, {}, "Unknown/Unexpected Option(s) at: /x"},
        // Help in every form, including any argument ending in '?'.
        {{"/?"}, {{"?", ""}}, {}, ""},
        {{"/h"}, {{"help", ""}}, {}, ""},
        {{"/help"}, {{"help", ""}}, {}, ""},
        {{"what?"}, {{"?", ""}}, {}, ""},
        // Arguments: joined, next argument, missing, last occurrence wins.
        {{"/u", "sel.xml"}, {{"u", "sel.xml"}}, {}, ""},
        {{"/usel.xml"}, {{"u", "sel.xml"}}, {}, ""},
        {{"/u"}, {}, {}, "Missing option argument at: /u"},
        {{"/u", "/s"}, {{"u", "/s"}}, {}, ""},
        {{"/u", "a.xml", "/u", "b.xml"}, {{"u", "b.xml"}}, {}, ""},
        {{"/api-verbose-log", "f0"}, {{"api-verbose-log", "f0"}}, {}, ""},
        {{"/api-verbose-log"}, {}, {}, "Missing option argument at: /api-verbose-log"},
        // Optional argument of 'd': taken unless the next argument is an option.
        {{"/d"}, {{"d", ""}}, {}, ""},
        {{"/dC:\\out.xml"}, {{"d", "C:\\out.xml"}}, {}, ""},
        {{"/d", "C:\\out.xml"}, {{"d", "C:\\out.xml"}}, {}, ""},
        {{"/d", "/s"}, {{"d", ""}, {"silent", ""}}, {}, ""},
        {{"/d", "/version"}, {{"d", ""}, {"version", ""}}, {}, ""},
        // "--" ends the options; everything after it remains.
        {{"/s", "--", "/f", "file"}, {{"silent", ""}}, {"/f", "file"}, ""},
        {{"--"}, {}, {}, ""},
    };
    for (const Case& c : cases) {
        const Outcome outcome = scan(parser, c.args);
        const std::string label = testing::PrintToString(c.args);
        EXPECT_EQ(outcome.failure, c.failure) << label;
        EXPECT_EQ(outcome.given, c.given) << label;
        EXPECT_EQ(outcome.remaining, c.remaining) << label;
    }
}

TEST_F(Options, UsageText)
{
    installer->registerOptions();
    const std::string expected =
        "  /e, /rewrite                      Flash device(s) even if device(s) shows up-to-date firmware\n"
        "  /g, /downgrade                    Flash device(s) even if device(s) shows newer firmware\n"
        "  /f[orce]                          Force attempt flash of device(s) that have up-to-date or newer firmware\n"
        "      /force-ignore-bad-dev-status  Force attempt flash of device(s) regardless of hardware state/status\n"
        "      /force-ignore-timeouts        Allow unresponsive updates to run indefinitely\n"
        "  /h[elp]                           Alias for '?'\n"
        "  /?                                Show this help dialog\n"
        "  /s[ilent]                         Suppress verbose messages to terminal\n"
        "      /version                      Print version information\n"
        "      /aux-power-cycle              Sends AUX Power Cycle request to Tavrik\n"
        "  /d [ARG]                          Generate discovery XML file only\n"
        "      /deferred                     Use deferred flashing instead of non-disruptive flash (system reboot "
        "will be required)\n"
        "      /verbose_log                  Retain verbose log file even if component completes successfully\n"
        "  /u <ARG>                          Use the specified XML file to select which devices to flash\n";
    EXPECT_EQ(installer->parser().usage(), expected);
    EXPECT_EQ(installer->parser().toString(), expected);

    // The heading leads; an option without help widens the column unseen.
    OptionParser parser;
    parser.setHeading("Options:");
    parser.addOption('a', "", OptionParser::noArgument, "A");
    parser.addLongOption("quite-a-long-name", OptionParser::requiredArgument, "");
    EXPECT_EQ(parser.usage(), "Options:\n  /a" + std::string(28, ' ') + "A\n");
}

TEST_F(Options, LongOnlyCodesAndLookups)
{
    installer->registerOptions();
    const OptionParser& parser = installer->parser();
    int32_t expectedCode = 1;
    for (const char* name : {"force-ignore-bad-dev-status", "force-ignore-timeouts", "version", "api-verbose-log",
                             "aux-power-cycle", "deferred", "verbose_log", "tpmbypass"}) {
        const int32_t index = parser.findOption(std::string(name));
        ASSERT_GE(index, 0) << name;
        EXPECT_EQ(parser.records()[static_cast<size_t>(index)].shortCode, expectedCode++) << name;
    }
    EXPECT_EQ(parser.records().size(), 17u);
    EXPECT_FALSE(parser.isSet("rewrite"));
    EXPECT_FALSE(parser.isSet(""));
    EXPECT_FALSE(parser.isSet('z'));

    try {
        parser.getValue("no-such-option");
        ADD_FAILURE() << "no exception";
    } catch (const OptionParser::InvalidOptionException& e) {
        EXPECT_EQ(e.details(), "Unknown/unregistered option <no-such-option>");
    }
    try {
        parser.getShortValue('z');
        ADD_FAILURE() << "no exception";
    } catch (const OptionParser::InvalidOptionException& e) {
        EXPECT_EQ(e.details(), "Unknown/unregistered short option z>");
    }

    // Codes skip letters and the characters :?W_- ; digits are handed out.
    OptionParser many;
    std::vector<int32_t> codes;
    std::string name = "a";
    for (int i = 0; i < 70; ++i, name += "a") {
        many.addLongOption(name, OptionParser::noArgument, "");
        codes.push_back(many.records().back().shortCode);
    }
    for (int32_t code : codes) {
        EXPECT_FALSE(std::string(":?W_-").find(static_cast<char>(code)) != std::string::npos) << code;
        EXPECT_FALSE((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z')) << code;
    }
    EXPECT_EQ(codes[44], 46);  // 45 is "-"
    EXPECT_EQ(codes[46], '0');
}

TEST_F(Options, RegistrationChecks)
{
    struct Case {
        int32_t code;  // 0: long-only registration
        std::string name;
        bool duplicate;
        std::string details;
    };
    const Case cases[] = {
        {'1', "", false, "Option: 1\n"},
        {'-', "", false, "Option: -\n"},
        {'s', "", true, "Option: s\n"},
        {'q', "", false, ""},
        {0, "", false, "Empty Option: \n"},
        {0, "9lives", false, "Option: 9lives\n"},
        {0, "api-verbose-log2", false, "Option: api-verbose-log2\n"},
        {0, "bad name", false, "Option: bad name\n"},
        {0, "silent", true, "Option: silent\n"},
        {'k', "silent", true, "Option: silent\n"},
        {0, "under_score-dash", false, ""},
    };
    for (const Case& c : cases) {
        OptionParser parser;
        parser.addOption('s', "silent", OptionParser::noArgument, "");
        std::string details;
        bool duplicate = false;
        try {
            if (c.code == 0) {
                parser.addLongOption(c.name, OptionParser::noArgument, "");
            } else {
                parser.addOption(c.code, c.name, OptionParser::noArgument, "");
            }
        } catch (const OptionParser::DuplicateOptionException& e) {
            duplicate = true;
            details = e.details();
            EXPECT_EQ(std::string(e.what()).rfind("Option specified twice", 0), 0u);
        } catch (const OptionParser::InvalidOptionException& e) {
            details = e.details();
            EXPECT_EQ(std::string(e.what()).rfind("Error while parsing an option/argument", 0), 0u);
        }
        EXPECT_EQ(details, c.details) << c.code << " " << c.name;
        EXPECT_EQ(duplicate, c.duplicate) << c.code << " " << c.name;
        EXPECT_EQ(parser.records().size(), c.details.empty() ? 2u : 1u) << c.code << " " << c.name;
    }

    // The system's table registered twice: the first long name repeats.
    installer->registerOptions();
    const auto [status, text] = installertest::exitOf([&] { installer->registerOptions(); });
    EXPECT_EQ(status, 106);
    EXPECT_THAT(text, HasSubstr("Option specified twice"));
    EXPECT_THAT(text, HasSubstr("exception while initializing command line arguments"));
}

TEST_F(Options, ScannerReportsTheUnrecognisedCharacter)
{
    char shortOptions[] = "su:d::";
    const GetOptLong::LongOption longOptions[] = {{"silent", 0, nullptr, 's'}, {nullptr, 0, nullptr, 0}};
    struct Case {
        std::vector<std::string> args;
        std::vector<int32_t> returns;
        int32_t unrecognised;  // after the last return
    };
    const Case cases[] = {
        {{"-s"}, {'?', -1}, 's'},
        {{"file"}, {'?', -1}, 'f'},
        {{"/?"}, {'?', -1}, '?'},
        {{"/sx"}, {'s', '?', -1}, 'x'},
        {{"/u"}, {'u', -1}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> all = {"host"};
        all.insert(all.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& arg : all) {
            argv.push_back(arg.data());
        }
        GetOptLong scanner;
        int32_t unrecognised = 0;
        for (int32_t expected : c.returns) {
            const int32_t got = scanner.next(static_cast<int>(argv.size()), argv.data(), shortOptions, longOptions);
            EXPECT_EQ(got, expected) << c.args[0];
            if (got == '?') {
                unrecognised = scanner.unrecognised();
            }
            if (got == 'u') {
                EXPECT_EQ(scanner.optionArgument(), nullptr);
            }
        }
        EXPECT_EQ(unrecognised, c.unrecognised) << c.args[0];
    }
}

TEST_F(Options, DiscoveryArgumentRule)
{
    struct Case {
        const char* bootEnvironment;  // null: unset
        const char* level;
        bool required;
    };
    const Case cases[] = {
        {"smp_yes", "1", true}, {"YES", "12", true},   {"yes", "0", false},  {"yes", "x", false},
        {"no", "1", false},     {nullptr, "1", false}, {"yes", nullptr, false}, {"yesno", "3", false},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.bootEnvironment != nullptr) {
            SetEnvironmentVariableA("ZRV_BOOTENV_SMPJTB", c.bootEnvironment);
        }
        if (c.level != nullptr) {
            SetEnvironmentVariableA("QUELLAN", c.level);
        }
        const std::string label = std::string(c.bootEnvironment ? c.bootEnvironment : "-") + "/" +
                                  (c.level ? c.level : "-");
        EXPECT_EQ(Ostrel::Installer::discoveryArgumentRequired(), c.required) << label;
        installer->registerOptions();
        const Outcome outcome = scan(installer->parser(), {"/d"});
        EXPECT_EQ(outcome.failure, c.required ? "Missing option argument at: /d" : "") << label;
        EXPECT_EQ(installer->parser().usage().find(c.required ? "  /d <ARG>" : "  /d [ARG]") != std::string::npos,
                  true)
            << label;
    }
}

} // namespace
