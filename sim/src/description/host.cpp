#include "sections.h"

namespace sim::description {

void readHost(const Value& host, Machine& machine) {
    plat::HostSettings& out = machine.host;
    host.object([&](Object& o) {
        o.field("installCalls", out.installCalls, 0, 2);
        o.field("textUnits", out.textUnits, uint32_t{0}, uint32_t{1} << 20);
        o.field("language", out.language);
        o.optional("properties", [&](const Value& v) {
            out.properties.clear();
            v.array([&](const Value& id) { out.properties.push_back(id.integer<uint32_t>()); });
        });
    });
}

} // namespace sim::description
