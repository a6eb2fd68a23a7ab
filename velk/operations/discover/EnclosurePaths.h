#pragma once
// The paths by which a controller reaches a box, as the box's bus parameters
// report them: the port text of the box, its multi-domain status and the
// list of its paths.

#include <string>

#include "velk/commands/ControllerRecords.h"
#include "velk/core/AttributeValue.h"
#include "velk/core/CopyPtr.h"

namespace Operations {

using BusParametersReply = Common::copy_ptr<_SENSE_BUS_PARAMETERS>;

// Whether the box reports any present or failed path.
bool HasEnclosurePaths(const BusParametersReply& reply);

// Path failure when a path failed, else cabling not recommended when the
// flags say so, else OK.
std::string EnclosureMultiDomainStatus(const BusParametersReply& reply);

// With long names, the long name of the active path; when that is empty (or
// the active path number names no path), the box's 2-character connector.
std::string EnclosurePort(const BusParametersReply& reply, bool longNames);

// One record per present or failed path, in path order: its port (the long
// or the 2-character name, trimmed), the box seen on it, its multi-domain
// status and whether it is the active one.
Common::list<Core::AttributeValue> EnclosurePathList(const BusParametersReply& reply, bool longNames);

}  // namespace Operations
