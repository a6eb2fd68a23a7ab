#pragma once
// A logical drive's name and volume unique identifier, as IDENTIFY LOGICAL
// DRIVE reports them, the identifier else from the volume's device
// identification page.

#include <cstddef>
#include <string>

#include "velk/schema/LogicalDrive.h"

namespace Operations {

// The text of a name field that need not be terminated: walking from its last
// byte, zero and unprintable bytes at the end are dropped, and inside the
// name they read as blanks.
std::string LogicalDriveNameText(const unsigned char* field, std::size_t width);

// Removes the identifier, then publishes the name and the identifier from
// IDENTIFY LOGICAL DRIVE and, when that gives no identifier, the identifier
// from the device identification page. Failed reads publish nothing.
void PublishLogicalDriveIdentification(Schema::LogicalDrive& drive);

}  // namespace Operations
