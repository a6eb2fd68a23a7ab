#include <cstdio>

#include "sim/faults.h"

namespace sim {

std::string describe(const FaultAction& a) {
    using Kind = FaultAction::Kind;
    switch (a.kind) {
    case Kind::SystemError:
        return "system error " + std::to_string(a.error);
    case Kind::OpenError:
        return "open error " + std::to_string(a.error);
    case Kind::Busy:
        return "busy";
    case Kind::TaskSetFull:
        return "task set full";
    case Kind::CheckCondition: {
        char sense[16];
        std::snprintf(sense, sizeof sense, "%X/%02X/%02X", a.sense.key, a.sense.asc, a.sense.ascq);
        return std::string("check condition ") + sense +
               (a.senseFormat == scsi::SenseFormat::Fixed ? " fixed" : " descriptor");
    }
    case Kind::ShortAnswer:
        return "short answer by " + std::to_string(a.bytes) + (a.unnoticed ? ", unnoticed" : "");
    case Kind::LongAnswer:
        return "long answer by " + std::to_string(a.bytes);
    case Kind::Delay:
        return "delay " + std::to_string(a.milliseconds) + " ms";
    case Kind::Hang:
        return "hang";
    case Kind::ReturnCode:
        return "return code " + std::to_string(a.error);
    case Kind::CommandStatus:
        return "command status " + std::to_string(a.error);
    case Kind::WrongSequence:
        return "wrong sequence";
    case Kind::DataRequest:
        return "data request";
    }
    return "";
}

} // namespace sim
