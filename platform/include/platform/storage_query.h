// IOCTL_STORAGE_QUERY_PROPERTY: a query of one property of a storage device
// or its adapter.
#pragma once

#include "platform/storage_ioctl.h"
#include "platform/types.h"

constexpr DWORD IOCTL_STORAGE_BASE = 0x0000002D;

constexpr DWORD IOCTL_STORAGE_QUERY_PROPERTY = ctlCode(IOCTL_STORAGE_BASE, 0x0500, METHOD_BUFFERED, 0);
static_assert(IOCTL_STORAGE_QUERY_PROPERTY == 0x002D1400);
