#pragma once
// Library initialisation (once per process) and the library's own version.

#include <string>

namespace Core {

// Stores the two diagnostic options on the first call; later calls change
// nothing, whatever their values. Called from one thread before the library is used.
void InitializeLibrary(const bool& deviceTreeDump, const bool& performTime);

bool IsDeviceTreeDumpEnabled();
bool IsPerformTimeEnabled();

unsigned char GetLibraryVersionMajor();
unsigned char GetLibraryVersionMinor();
unsigned char GetLibraryVersionRevision();
unsigned char GetLibraryVersionBuild();
std::string GetLibraryBuildDate();

}  // namespace Core
