// Security identifiers, access lists and descriptors read from and written
// to their Windows layouts, for the calls that build them and the registry
// calls that keep them per key.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/security.h"
#include "sim/registry.h"

namespace plat::detail {

// The SID at `data`; false when it is not sound (revision, at most 15
// sub-authorities). `length` receives its size in bytes.
bool readSid(const BYTE* data, sim::SecurityId* sid, size_t* length = nullptr);
void appendSid(std::vector<BYTE>& out, const sim::SecurityId& sid);
size_t sidLength(const sim::SecurityId& sid);

// The entries of the access list at `data`; false when the list is not
// sound (revision, entries past its size, entry types other than allowed
// and denied, unsound SIDs).
bool readAcl(const BYTE* data, std::vector<sim::AccessEntry>* entries);

// The access list of a descriptor in either form: none for a list that is
// not present or null (which allows everything). False when the descriptor
// or its list is not sound.
bool readDescriptorDacl(const void* descriptor, std::optional<std::vector<sim::AccessEntry>>* dacl);
// A self-relative descriptor holding the parts `which` names (owner, access list).
std::vector<BYTE> selfRelativeDescriptor(const sim::KeySecurity& security, SECURITY_INFORMATION which);

} // namespace plat::detail
