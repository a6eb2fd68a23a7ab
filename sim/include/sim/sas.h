// SAS domains as an initiator sees them: what each phy is attached to,
// expanders that answer SMP REPORT GENERAL and DISCOVER (SAS-2), and the
// devices an initiator reaches by the 8-byte address it names them with.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/target.h"

namespace sim {

namespace sas {

// Device types as SMP DISCOVER carries them (bits 6 to 4 of its byte 12).
enum DeviceType : uint8_t { kNoDevice = 0, kEndDevice = 1, kEdgeExpander = 2, kFanoutExpander = 3 };
// Protocol bits of the identify frame and of DISCOVER.
enum Protocol : uint8_t { kSata = 0x01, kSmp = 0x02, kStp = 0x04, kSsp = 0x08 };
// Negotiated logical link rates.
enum LinkRate : uint8_t { k1_5Gbps = 0x8, k3Gbps = 0x9, k6Gbps = 0xA, k12Gbps = 0xB };

// SMP function results.
enum FunctionResult : uint8_t {
    kAccepted = 0x00,
    kUnknownFunction = 0x01,
    kInvalidRequestFrameLength = 0x03,
    kPhyDoesNotExist = 0x10,
};

} // namespace sas

// What a phy's link leads to, as the phy reports it.
struct SasAttached {
    uint64_t address = 0;  // the attached SAS address; 0 when nothing is attached
    uint8_t deviceType = sas::kNoDevice;
    uint8_t initiatorProtocols = 0;
    uint8_t targetProtocols = 0;
    uint8_t phy = 0;          // the attached device's own phy identifier
    bool virtualPhy = false;  // a device inside the expander (its enclosure processor)
};

struct SasPhy {
    uint8_t id = 0;
    uint8_t port = 0;  // the port identifier of a host adapter's phy
    uint8_t linkRate = sas::k6Gbps;
    SasAttached attached;
};

// SMP response frames given as bytes (without CRC), answered as given in
// place of the ones the expander builds: REPORT GENERAL's, and DISCOVER's by
// the phy identifier the request names.
struct SmpRawReplies {
    std::optional<std::vector<uint8_t>> reportGeneral;
    std::map<uint8_t, std::vector<uint8_t>> discover;
    // The response byte count the driver reports with REPORT GENERAL, fewer
    // than the frame it copies whole (a driver that counts short).
    std::optional<uint32_t> reportGeneralBytes;
};

// An expander device: its SMP target answers REPORT GENERAL and DISCOVER.
class SasExpander : public Target {
public:
    // `deviceNumber`: the number the controller of its domain, if any,
    // reports it under among its physical devices.
    SasExpander(std::string name, uint64_t address, uint8_t deviceType, std::vector<SasPhy> phys,
                SmpRawReplies raw = {}, std::optional<uint16_t> deviceNumber = std::nullopt);

    uint64_t address() const { return address_; }
    uint8_t deviceType() const { return deviceType_; }
    std::optional<uint16_t> deviceNumber() const { return deviceNumber_; }
    // One SMP request frame and its response frame, both without CRC.
    std::vector<uint8_t> smp(const std::vector<uint8_t>& request) const;
    // The response byte count the driver reports with that response frame.
    size_t responseBytes(const std::vector<uint8_t>& request, const std::vector<uint8_t>& response) const;
    // Gives the expander these response frames as bytes from now on, in place
    // of those it was described with (a test's hook: a fuzzer's input).
    void setRawReplies(SmpRawReplies raw);

private:
    std::vector<uint8_t> reportGeneral() const;
    std::vector<uint8_t> discover(uint8_t function, uint8_t phy) const;

    const uint64_t address_;
    const uint8_t deviceType_;
    const std::vector<SasPhy> phys_;
    const std::optional<uint16_t> deviceNumber_;
    mutable std::mutex mutex_;
    SmpRawReplies raw_;
};

// The targets an initiator reaches, by SAS address (or by the 8-byte device
// address a controller gives its drives). Bytes of an address are read most
// significant first, as SAS writes them.
class SasDomain {
public:
    void add(uint64_t address, std::shared_ptr<Target> target);
    std::shared_ptr<Target> find(uint64_t address) const;
    // Every target, by ascending address.
    std::vector<std::pair<uint64_t, std::shared_ptr<Target>>> targets() const;

private:
    mutable std::mutex mutex_;
    std::map<uint64_t, std::shared_ptr<Target>> targets_;
};

// A controller's unit that lists the devices of a domain in its
// report-LUNs answers.
class DomainReporter {
public:
    virtual ~DomainReporter() = default;
    virtual const SasDomain& reportedDomain() const = 0;
};

// 16 upper-case hex digits, as the request log and the fault table name a
// device reached by address.
std::string sasAddressText(uint64_t address);

} // namespace sim
