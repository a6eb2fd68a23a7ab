/*
 * Copies each member of the environment object into machine.environment as a name and text pair,
 * refusing a name that is empty or that holds '='.
 */
#include "sections.h"

namespace sim::description {

void readEnvironment(const Value& environment, Machine& machine) {
    environment.object([&](Object& o) {
        o.each([&](const std::string& name, const Value& value) {
            if (name.empty() || name.find('=') != std::string::npos) {
                value.fail("a variable name is not empty and holds no '='");
            }
            machine.environment.emplace_back(name, value.text());
        });
    });
}

} // namespace sim::description
