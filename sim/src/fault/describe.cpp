#include <cstdio>

#include "sim/faults.h"

namespace sim {

std::string describe(const FaultAction& a) {
    char text[96];
    using Kind = FaultAction::Kind;
    switch (a.kind) {
    case Kind::SystemError:
        std::snprintf(text, sizeof text, "system error %u", a.error);
        break;
    case Kind::OpenError:
        std::snprintf(text, sizeof text, "open error %u", a.error);
        break;
    case Kind::Busy:
        std::snprintf(text, sizeof text, "busy");
        break;
    case Kind::CheckCondition:
        std::snprintf(text, sizeof text, "check condition %X/%02X/%02X %s", a.sense.key, a.sense.asc, a.sense.ascq,
                      a.senseFormat == scsi::SenseFormat::Fixed ? "fixed" : "descriptor");
        break;
    case Kind::ShortAnswer:
        std::snprintf(text, sizeof text, "short answer by %u", a.bytes);
        break;
    case Kind::LongAnswer:
        std::snprintf(text, sizeof text, "long answer by %u", a.bytes);
        break;
    case Kind::Delay:
        std::snprintf(text, sizeof text, "delay %u ms", a.milliseconds);
        break;
    case Kind::Hang:
        std::snprintf(text, sizeof text, "hang");
        break;
    case Kind::ReturnCode:
        std::snprintf(text, sizeof text, "return code %u", a.error);
        break;
    case Kind::CommandStatus:
        std::snprintf(text, sizeof text, "command status %u", a.error);
        break;
    }
    return text;
}

} // namespace sim
