// The readers of the description's sections (see walker.h for how one is
// written). Each fills its part of the machine.
#pragma once

#include "sim/machine.h"
#include "walker.h"

namespace sim::description {

// The identity fields at the top level (host names, model, processor,
// locale, Windows and current directories).
void readIdentity(Object& top, Machine& machine);
void readOs(const Value& os, Machine& machine);
void readTimeZone(const Value& timeZone, Machine& machine);
void readDrives(const Value& drives, Machine& machine);
void readEnvironment(const Value& environment, Machine& machine);
void readClock(const Value& clock, Machine& machine);
void readHost(const Value& host, Machine& machine);
void readRegistry(const Value& registry, Machine& machine);
void readStorage(const Value& storage, Machine& machine);
void readFiles(const Value& files, Machine& machine);
void readPrograms(const Value& programs, Machine& machine);
void readManagementProcessor(const Value& managementProcessor, Machine& machine);

// Reads a whole description into `machine`.
void readDescription(const Json& document, const Source& source, Machine& machine);

// Whether the path ("X:" and, with the separator, "X:\…") lies on one of the
// machine's drives.
bool onDrive(const Machine& machine, const std::string& path, bool needsSeparator);

} // namespace sim::description
