/*
 * Copies the members of the "os" object into machine.os, one Object::field call per member. Only
 * productType is given bounds, 1 to 3.
 */
#include "sections.h"

namespace sim::description {

void readOs(const Value& os, Machine& machine) {
    OsIdentity& out = machine.os;
    os.object([&](Object& o) {
        o.field("major", out.major);
        o.field("minor", out.minor);
        o.field("build", out.build);
        o.field("servicePack", out.servicePack);
        o.field("servicePackMajor", out.servicePackMajor);
        o.field("servicePackMinor", out.servicePackMinor);
        o.field("productType", out.productType, uint8_t{1}, uint8_t{3});
        o.field("suiteMask", out.suiteMask);
        o.field("productInfo", out.productInfo);
        o.field("serverR2", out.serverR2);
    });
}

} // namespace sim::description
