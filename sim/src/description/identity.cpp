#include "sections.h"

namespace sim::description {

void readIdentity(Object& top, Machine& machine) {
    top.field("hostName", machine.hostName);
    top.field("fullyQualifiedName", machine.fullyQualifiedName);
    top.field("model", machine.model);
    top.field("processorArchitecture", machine.processorArchitecture);
    top.field("processorCount", machine.processorCount, uint32_t{1}, uint32_t{1024});
    top.field("locale", machine.locale);
    top.field("shortDateFormat", machine.shortDateFormat);
    top.field("windowsDirectory", machine.windowsDirectory);
    top.field("currentDirectory", machine.currentDirectory);
}

void readTimeZone(const Value& timeZone, Machine& machine) {
    timeZone.object([&](Object& o) {
        o.field("name", machine.timeZoneName);
        o.field("offsetMinutes", machine.timeZoneOffsetMinutes, -14 * 60, 14 * 60);
    });
}

} // namespace sim::description
