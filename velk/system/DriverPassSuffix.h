#pragma once
// A driver's pass number: test builds of a driver carry "Pass n" in their
// file's version text, and the adapter scan shows it after the version.

#include <string>

namespace Core::SysMod {

// The version text, followed by " Pass " and the pass number when the
// FileVersion text of the driver file (in the Windows directory's
// "system32\drivers") carries a pass number other than 0. Any failure to
// read the file's version leaves the text as it is.
std::string AddDriverPassSuffix(const std::string& driverFile, const std::string& version);

// The number after " Pass " (or, when the text has no "Pass", after " pass ")
// that follows the first word of a FileVersion text; 0 when there is none.
int DriverPassNumber(const std::string& fileVersion);

}  // namespace Core::SysMod
