// A disk's "logPages" and an ATA drive's "wearLog" in a machine
// description: what the reader accepts and what it refuses, named by path.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "described_machine.h"

namespace {

using describedtest::json;

// The fixture builds on DescribedMachine; each test starts from storage() and changes at most one
// field.
class LogPagesDescription : public describedtest::DescribedMachine {
protected:
    // An adapter with a SCSI disk and an ATA disk.
    static json storage()
    {
        // Page codes are hexadecimal text in ascending order, starting at "00"; the values here
        // make up the one form the first test expects to load.
        json scsi = {{"name", "ssd0"},
                     {"address", {{"path", 0}, {"target", 1}, {"lun", 0}}},
                     {"kind", "scsiDisk"},
                     {"identity", {{"vendor", "SIMVEND"}, {"product", "SIMSSD"}, {"revision", "A100"}, {"serial", "S1"}}},
                     {"logPages",
                      {{"pages", {"00", "0D", "2F", "36"}},
                       {"exceptionAsc", "5D"},
                       {"exceptionAscq", "73"},
                       {"temperature", 40},
                       {"powerCycles", 12},
                       {"wear", {{"powerOnHours", 300}, {"utilization", 1234}, {"full", true}, {"pageLength", 4096}}}}}};
        // The ATA disk's wearLog has the same wear fields minus pageLength, which one refusal
        // below shows it does not take.
        json ata = {{"name", "ata0"},
                    {"address", {{"path", 0}, {"target", 2}, {"lun", 0}}},
                    {"kind", "ataDisk"},
                    {"ata",
                     {{"model", "SIMATA SSD"},
                      {"serial", "A1"},
                      {"firmware", "F1"},
                      {"solidState", true},
                      {"wearLog", {{"powerOnHours", 20000}, {"utilization", 5000}, {"full", false}}}}}};
        return {{"adapters", json::array({{{"name", "sas0"},
                                           {"pci", {{"vendor", "1000"}, {"device", "0097"}}},
                                           {"service", "plainsas"},
                                           {"objects", {"\\\\.\\Scsi0:"}},
                                           {"targets", json::array({scsi, ata})}}})}};
    }
};

TEST_F(LogPagesDescription, TheFullFieldsAreAccepted)
{
    // The unchanged description is expected to load with no error.
    use(machine({{"storage", storage()}}));
}

TEST_F(LogPagesDescription, RefusesWhatItCannotUseByItsPath)
{
    struct Case {
        std::function<void(json&)> change;
        std::string message;
    };
    // Messages begin with the field's JSON path; array elements count from 0, so "/pages/2" is the
    // third code.
    const std::string pages = "/storage/adapters/0/targets/0/logPages";
    // Each accessor returns a reference into the copy a case edits, so a change touches only that
    // case's description.
    const auto scsi = [](json& s) -> json& { return s["adapters"][0]["targets"][0]["logPages"]; };
    const auto ata = [](json& s) -> json& { return s["adapters"][0]["targets"][1]["ata"]["wearLog"]; };
    // For example, {"00","36","2F"} fails at index 2 because 0x2F is below 0x36, the code before
    // it.
    const Case cases[] = {
        {[&](json& s) { scsi(s)["pages"] = {"2F", "36"}; }, pages + "/pages: does not begin with page \"00\""},
        {[&](json& s) { scsi(s)["pages"] = json::array(); }, pages + "/pages: does not begin with page \"00\""},
        {[&](json& s) { scsi(s)["pages"] = {"00", "36", "2F"}; },
         pages + "/pages/2: \"2F\" does not follow the page before it in ascending order"},
        {[&](json& s) { scsi(s)["pages"] = {"00", "00"}; }, pages + "/pages/1: \"00\" does not follow"},
        {[&](json& s) { scsi(s)["pages"] = {"00", "100"}; }, pages + "/pages/1: \"100\" is not hexadecimal"},
        {[&](json& s) { scsi(s)["exceptionAsc"] = 93; }, pages + "/exceptionAsc"},
        {[&](json& s) { scsi(s)["temperature"] = 256; }, pages + "/temperature"},
        {[&](json& s) { scsi(s)["wear"]["pageLength"] = 259; }, pages + "/wear/pageLength"},
        {[&](json& s) { scsi(s)["wear"]["pageLength"] = 4097; }, pages + "/wear/pageLength"},
        {[&](json& s) { scsi(s)["wear"]["pageLength"] = 262; },
         pages + "/wear/pageLength: leaves 1 to 3 bytes after the record"},
        {[&](json& s) { scsi(s)["wear"]["utilization"] = 65536; }, pages + "/wear/utilization"},
        {[&](json& s) { scsi(s)["colour"] = "red"; }, pages + "/colour: unknown key"},
        {[&](json& s) { ata(s)["pageLength"] = 512; },
         "/storage/adapters/0/targets/1/ata/wearLog/pageLength: unknown key"},
        {[&](json& s) { ata(s)["powerOnHours"] = -1; }, "/storage/adapters/0/targets/1/ata/wearLog/powerOnHours"},
    };
    // Each case edits a fresh storage(), expects loading to fail with its message, and resets the
    // machine before the next case.
    for (const Case& c : cases) {
        json s = storage();
        c.change(s);
        std::string error;
        EXPECT_FALSE(load(machine({{"storage", s}}), &error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        plat::test::resetMachine();
    }
}

}  // namespace
