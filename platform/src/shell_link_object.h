// The shell link object that CoCreateInstance makes for CLSID_ShellLink.
#pragma once

#include "platform/shell_link.h"

namespace plat::detail {

// A new link asked for by one of its interfaces: S_OK, or E_NOINTERFACE.
HRESULT createShellLink(const IID& iid, void** object);

} // namespace plat::detail
