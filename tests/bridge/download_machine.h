// The example machine whose drives accept firmware images, for the bridge's
// download commands: ctrl0's SAS and SATA drives (reached through the array
// controller), hba0's SAS and SATA drives (through its CSMI port), the
// generic adapters' SCSI disk and ATA disk (the ATA disk takes ATA commands
// directly) and the NVMe drive, whose driver translates WRITE BUFFER. The
// download requests the drives were sent, decoded; the
// revision a drive reports; a progress sink that notes when it was beaten.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge_machine.h"
#include "os_common/threads/HeartbeatInterface.h"
#include "sim/faults.h"
#include "sim/request_log.h"

namespace downloadtest {

// The drives by their framework ids: ctrl0's, hba0's, the generic
// adapters' and the NVMe drive.
inline constexpr const char* kCtrl0Sas = bridgetest::kCtrl0Bay0;
inline constexpr const char* kCtrl0Sata = bridgetest::kCtrl0Bay1;
inline constexpr const char* kHbaSas = "NONQJPD:5000C500000000A1";
inline constexpr const char* kHbaSata = "NONQJPD:5000C500000000E1";
inline constexpr const char* kGenericSas = "NONQJPD:5000C5001234ABCD";
inline constexpr const char* kDirectAta = "NONQJPD:ATA0000001";
inline constexpr const char* kNvme = "NONQJPD:S4EWNX0N123456";

// A drive and the name the simulated machine knows it by.
struct Drive {
    const char* id;
    const char* name;
};

inline const Drive kSasDrives[] = {
    {kCtrl0Sas, "ctrl0bay0"},
    {kHbaSas, "hba0disk0"},
    {kGenericSas, "disk0"},
};

inline const Drive kAtaDrives[] = {
    {kCtrl0Sata, "ctrl0bay1"},
    {kHbaSata, "hba0sata0"},
    {kDirectAta, "ata0"},
};

// A parameterised test's name for the drive it runs on.
inline std::string DriveName(const ::testing::TestParamInfo<Drive>& info)
{
    return info.param.name;
}

// The images they accept and the revisions they report once activated.
inline std::vector<uint8_t> Image(std::size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 12));
    return bytes;
}
inline const std::vector<uint8_t> kSasImage = Image(70000, 1);
inline const std::vector<uint8_t> kAtaImage = Image(65536, 2);
inline constexpr const char* kSasRevision = "B700";
inline constexpr const char* kAtaRevision = "SB02";
// The NVMe drive runs the SAS image as this firmware; INQUIRY through its
// driver reports the last four characters.
inline constexpr const char* kNvmeFirmware = "NVB70001";

// One download request: WRITE BUFFER as its command block states it (bytes),
// DOWNLOAD MICROCODE as its subcommand, block offset and block count
// (whether it came as ATA PASS-THROUGH(16) or as a task file).
struct Request {
    unsigned mode;
    uint32_t offset;
    uint32_t length;
    bool operator==(const Request&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Request& r)
{
    return out << "{mode " << r.mode << ", offset " << r.offset << ", length " << r.length << "}";
}

inline std::vector<Request> operator+(std::vector<Request> first, const std::vector<Request>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

inline std::vector<Request> Requests()
{
    std::vector<Request> requests;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        const std::vector<uint8_t>& c = record.cdb;
        if (c.size() == 10 && c[0] == 0x3B) {
            requests.push_back({c[1] & 0x1Fu, uint32_t(c[3]) << 16 | uint32_t(c[4]) << 8 | c[5],
                                uint32_t(c[6]) << 16 | uint32_t(c[7]) << 8 | c[8]});
        } else if (c.size() == 16 && c[0] == 0x85 && c[14] == 0x92) {
            requests.push_back({c[4], uint32_t(c[12]) << 8 | c[10], uint32_t(c[8]) << 8 | c[6]});
        } else if (c.size() == 8 && record.command == "DOWNLOAD MICROCODE") {
            requests.push_back({c[0], uint32_t(c[4]) << 8 | c[3], uint32_t(c[2]) << 8 | c[1]});
        }
    }
    return requests;
}

// The command blocks of one command name, in order.
inline std::vector<std::vector<uint8_t>> Sent(const std::string& command)
{
    std::vector<std::vector<uint8_t>> blocks;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.command == command) blocks.push_back(record.cdb);
    }
    return blocks;
}

// The nth (0: every) request of that command to the drive fails as the
// action says. A CHECK CONDITION refuses the command block (ILLEGAL REQUEST,
// INVALID FIELD IN CDB), which a framework command does not send again.
inline void Fail(const std::string& target, const std::string& command, sim::FaultAction::Kind kind,
                 unsigned nth = 0)
{
    sim::Fault fault;
    fault.match.target = target;
    fault.match.command = command;
    fault.match.nth = nth;
    fault.action.kind = kind;
    fault.action.sense.key = 0x05;
    fault.action.sense.asc = 0x24;
    plat::test::faults().add(fault);
}

// The beats a download gives around what it sent: one before the first
// command, one after every data segment, one at the end.
inline std::vector<std::size_t> BeatsAround(const std::vector<Request>& sent)
{
    std::vector<std::size_t> beats = {0};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].mode != 15) beats.push_back(i + 1);
    }
    beats.push_back(sent.size());
    return beats;
}

// Notes, at every plain beat, how many download requests had been sent.
class BeatLog : public HeartbeatInterface {
public:
    uint64_t beat(double, const std::string&, uint32_t) override { return unexpected(); }
    uint64_t beat(double) override { return unexpected(); }
    uint64_t beat(const std::string&, uint64_t) override { return unexpected(); }
    uint64_t beat() override
    {
        sentAtBeat.push_back(Requests().size());
        if (onBeat) onBeat(sentAtBeat.size());
        return sentAtBeat.size();
    }
    void resetBeats() override { sentAtBeat.clear(); }
    uint64_t beatCount() override { return sentAtBeat.size(); }
    double timeout() override { return 0.0; }
    std::string statusText() override { return {}; }

    std::vector<std::size_t> sentAtBeat;
    // Called with the beat's number (from 1) after each beat.
    std::function<void(std::size_t)> onBeat;

private:
    uint64_t unexpected()
    {
        ADD_FAILURE() << "the download beats only plainly";
        return 0;
    }
};

class DownloadMachine : public bridgetest::BridgeMachine {
protected:
    void SetUp() override
    {
        const std::filesystem::path sample = testsupport::SampleMachinePath();
        std::ifstream in(sample);
        nlohmann::ordered_json description = nlohmann::ordered_json::parse(in);
        testsupport::AnchorDescriptionPaths(description, sample.parent_path());
        const nlohmann::json sas = Images("sas", {{kSasImage, kSasRevision}});
        const nlohmann::json ata = Images("ata", AtaFirmware());
        const auto give = [&](nlohmann::ordered_json& devices) {
            for (auto& device : devices) {
                const std::string name = device["name"];
                if (device.contains("downloadPage") && device["downloadPage"].contains("bufferKiB")) {
                    bufferKiB_[name] = device["downloadPage"]["bufferKiB"];
                }
                if (name == "ctrl0bay0" || name == "hba0disk0" || name == "disk0") {
                    device["firmwareImages"] = sas;
                } else if (name == "ctrl0bay1" || name == "hba0sata0" || name == "ata0") {
                    device["firmwareImages"] = ata;
                }
            }
        };
        for (auto& adapter : description["storage"]["adapters"]) {
            if (adapter.contains("nvme")) {
                adapter["nvme"]["firmwareImages"] = nlohmann::json::array(
                    {{{"file", sas[0]["file"]}, {"firmware", kNvmeFirmware}}});
            }
            if (adapter.contains("targets")) give(adapter["targets"]);
            if (adapter.contains("devices")) give(adapter["devices"]);
            if (adapter.contains("ciss")) give(adapter["ciss"]["physical"]);
        }
        std::ofstream(path_) << description.dump(2);
        Load(path_.string());
        plat::test::requestLog().clear();
    }

    void TearDown() override
    {
        bridgetest::BridgeMachine::TearDown();
        std::filesystem::remove(path_);
        for (const std::filesystem::path& file : files_) std::filesystem::remove(file);
    }

    // The firmware revision the drive reports: INQUIRY bytes 32-35 of a SCSI
    // disk, IDENTIFY DEVICE words 23-26 of an ATA drive, blanks trimmed.
    std::string ScsiRevision(const std::string& id)
    {
        std::vector<uint8_t> inquiry(96);
        uint32_t size = static_cast<uint32_t>(inquiry.size());
        if (!Bridge().SCSI_Inquiry(id, inquiry.data(), size)) return "(no inquiry)";
        return Trimmed(std::string(inquiry.begin() + 32, inquiry.begin() + 36));
    }
    std::string AtaRevision(const std::string& id)
    {
        std::vector<uint8_t> identify(512);
        uint32_t size = static_cast<uint32_t>(identify.size());
        if (!Bridge().ATA_IdentifyDevice(id, identify.data(), size)) return "(no identify)";
        std::string firmware;
        for (int byte = 46; byte < 54; byte += 2) {
            firmware += static_cast<char>(identify[byte + 1]);
            firmware += static_cast<char>(identify[byte]);
        }
        return Trimmed(firmware);
    }

    // The download buffer a SCSI disk reports in its READ BUFFER
    // descriptor: as described, else 1 MiB.
    uint32_t BufferCapacity(const std::string& name) const
    {
        const auto found = bufferKiB_.find(name);
        return found != bufferKiB_.end() && found->second != 0 ? found->second * 1024 : 1u << 20;
    }

    // An image an ATA drive accepts and the revision it then runs.
    struct Firmware {
        std::vector<uint8_t> bytes;
        std::string revision;
    };
    // The images the ATA drives accept.
    virtual std::vector<Firmware> AtaFirmware() const { return {{kAtaImage, kAtaRevision}}; }

    const std::filesystem::path path_ = std::filesystem::temp_directory_path() /
                                        ("bridge_download_" + std::to_string(::getpid()) + ".json");

private:
    static std::string Trimmed(std::string text)
    {
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }

    // The images, their files written beside the scratch description.
    nlohmann::json Images(const std::string& stem, const std::vector<Firmware>& images)
    {
        nlohmann::json described = nlohmann::json::array();
        for (const Firmware& image : images) {
            const std::filesystem::path file =
                path_.parent_path() /
                (path_.stem().string() + "_" + stem + std::to_string(described.size()) + ".bin");
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(image.bytes.data()),
                       static_cast<std::streamsize>(image.bytes.size()));
            files_.push_back(file);
            described.push_back({{"file", file.filename().string()}, {"revision", image.revision}});
        }
        return described;
    }

    std::vector<std::filesystem::path> files_;
    std::map<std::string, uint32_t> bufferKiB_;
};

}  // namespace downloadtest
