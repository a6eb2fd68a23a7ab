#include "sections.h"

namespace sim::description {

void readManagementProcessor(const Value& managementProcessor, Machine& machine) {
    // The section has no fields: its presence gives the machine a processor.
    managementProcessor.object([](Object&) {});
    machine.managementProcessor = ManagementProcessorDescription{};
}

} // namespace sim::description
