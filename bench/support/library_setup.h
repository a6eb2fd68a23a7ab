// The storage library set up as the storage interface object sets it up:
// initialised without tree dump or timing, its operations and flash
// operations registered, and the operations the component relies on enabled.
#pragma once

namespace benchsupport {

void setUpLibrary();

}  // namespace benchsupport
