#include "sim/device.h"

#include "platform/thread.h"
#include "platform/types.h"
#include "sim/fault_table.h"
#include "sim/request_log.h"

namespace sim {

Reply Device::handle(const std::vector<uint8_t>& request) {
    // A killed thread reaches no device: it throws, or fails while unwinding.
    if (!plat::mayPerformIo()) {
        return Reply{ERROR_OPERATION_ABORTED, {}};
    }
    const std::string command = decode(request);
    requestLog().record(Request{name_, command, request});
    if (auto error = faults().onRequest(name_, command)) {
        return Reply{*error, {}};
    }
    return serve(request);
}

} // namespace sim
