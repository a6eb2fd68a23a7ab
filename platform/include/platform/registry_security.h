// The security of registry keys: who owns a key and its access list.
//
// The component's process runs as a member of the Administrators group
// (S-1-5-32-544) and of Everyone (S-1-1-0). A key the machine description
// gives no security (and every key made while the machine runs) is owned by
// the Administrators and has no access list, which lets anyone do anything;
// a described key has the owner and list of its description. Opening,
// creating and deleting a key check it (platform/registry.h): the owner
// always has READ_CONTROL and WRITE_DAC, and the list's entries for the
// process's groups grant rights in order until one denies a right still
// asked for.
#pragma once

#include "platform/registry.h"
#include "platform/security.h"

// The key was deleted while it was open.
constexpr DWORD ERROR_KEY_DELETED = 1018;

// A self-relative descriptor of the key's owner and access list, as
// `which` asks (OWNER_SECURITY_INFORMATION, GROUP_SECURITY_INFORMATION,
// which gives no group, DACL_SECURITY_INFORMATION). *size is the
// descriptor's size; when the buffer is smaller nothing is copied and the
// call answers ERROR_INSUFFICIENT_BUFFER. The key must be open with
// READ_CONTROL (ERROR_ACCESS_DENIED); SACL_SECURITY_INFORMATION and other
// bits fail with ERROR_INVALID_PARAMETER.
LSTATUS RegGetKeySecurity(HKEY key, SECURITY_INFORMATION which, PSECURITY_DESCRIPTOR descriptor, LPDWORD size);
// Replaces the key's access list by the descriptor's (either form; a list
// that is absent or null lets anyone do anything). Only
// DACL_SECURITY_INFORMATION is taken (ERROR_INVALID_PARAMETER otherwise);
// the key must be open with WRITE_DAC (ERROR_ACCESS_DENIED), and an unsound
// descriptor fails with ERROR_INVALID_SECURITY_DESCR.
LSTATUS RegSetKeySecurity(HKEY key, SECURITY_INFORMATION which, PSECURITY_DESCRIPTOR descriptor);
