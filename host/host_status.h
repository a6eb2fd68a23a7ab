// The host's own exit statuses, for runs in which the component could not be
// driven. The component's statuses are 0 to 3; these lie outside them.
#pragma once

namespace host {

constexpr int kLibraryNotLoaded = 10;      // the library is missing or not a library
constexpr int kExportMissing = 11;         // an entry point is not exported
constexpr int kUnknownInterface = 12;      // the interface version is not one the host knows
constexpr int kTextBufferOverrun = 13;     // the component wrote past the end of a text buffer
// 14 is the stand-in's: the machine description cannot be used.

// With no Install call the update was not attempted.
constexpr int kNotAttempted = 3;

} // namespace host
