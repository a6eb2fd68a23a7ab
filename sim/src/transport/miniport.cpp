#include "miniport.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "aacapi.h"
#include "ciss_pass_through.h"
#include "csmi.h"
#include "nvme_mini.h"
#include "platform/miniport.h"
#include "vendor_csmi.h"

namespace sim {
namespace {

using Answer = ControlReply (*)(const ControlRequest& request, RequestRecord& record);

// The signatures the simulated miniport drivers know. Adding a driver is
// adding its file and a line here.
const struct {
    const char* signature;
    Answer answer;
} kDrivers[] = {
    {"BRLCISS", answerCissPassThrough},
    {"BRLCSMI", answerVendorCsmi},
    {"CSMIALL", answerCsmi},
    {"CSMISAS", answerCsmi},
    {"AACAPI", answerAacapi},
    {"NvmeMini", answerNvmeMini},
};

// The signature field: ASCII text padded with zero bytes.
std::string signatureOf(const SRB_IO_CONTROL& header) {
    const auto* text = reinterpret_cast<const char*>(header.Signature);
    return std::string(text, strnlen(text, sizeof header.Signature));
}

} // namespace

uint32_t Miniport::controlCode() const { return IOCTL_SCSI_MINIPORT; }

bool Miniport::knowsSignature(const std::string& signature) {
    return std::any_of(std::begin(kDrivers), std::end(kDrivers),
                       [&](const auto& driver) { return signature == driver.signature; });
}

ControlReply Miniport::handle(const ControlRequest& request, RequestRecord& record) const {
    SRB_IO_CONTROL header;
    if (request.input.size() < sizeof header) {
        return ControlReply{ERROR_INVALID_PARAMETER, {}};
    }
    std::memcpy(&header, request.input.data(), sizeof header);
    // The port driver hands the miniport a header that describes the buffer
    // it came in, sent as both input and output: a buffered request's buffer
    // is the larger of the two (a driver may take a short request and answer
    // at length).
    if (header.HeaderLength != sizeof header ||
        sizeof header + uint64_t{header.Length} > std::max<uint64_t>(request.input.size(), request.outputCapacity) ||
        request.outputCapacity < request.input.size()) {
        return ControlReply{ERROR_INVALID_PARAMETER, {}};
    }
    record.transport = signatureOf(header);
    record.timeoutSeconds = header.Timeout;
    for (const auto& driver : kDrivers) {
        if (record.transport == driver.signature) {
            return driver.answer(request, record);
        }
    }
    // No driver of the adapter takes the signature: the request is invalid for it.
    return ControlReply{ERROR_INVALID_FUNCTION, {}};
}

} // namespace sim
