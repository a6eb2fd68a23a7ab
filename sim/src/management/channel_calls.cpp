#include <string>

#include "sim/management_processor.h"

namespace sim {

bool isChannelCallName(const std::string& name) {
    // BrlCiStatusMessage is no request: it is neither logged nor faulted.
    for (const char* call : {"BrlCiInitialize", "BrlCiCreate", "BrlCiSend", "BrlCiRecv", "BrlCiClose"}) {
        if (name == call) {
            return true;
        }
    }
    return false;
}

} // namespace sim
