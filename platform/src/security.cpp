/*
 * Implements the Windows calls that build SIDs, access lists and security descriptors in caller
 * memory, plus helpers that convert those byte layouts to and from sim::SecurityId and
 * sim::AccessEntry. The readers validate while they parse, so the public calls check caller bytes
 * through them before changing anything. The writers append to a growing vector and patch header
 * fields once sizes are known. Each public call records itself with noteCall and reports failure
 * through fail, which sets the last error.
 */
#include "platform/security.h"

#include <cstdlib>
#include <cstring>

#include "scheduler.h"
#include "security_descriptors.h"

using plat::detail::noteCall;

namespace plat::detail {

namespace {

// A SID starts with a revision byte, a sub-authority count byte and a six-byte authority, then
// four bytes per sub-authority; a SID with 2 sub-authorities is 8 + 4*2 = 16 bytes.
constexpr size_t kSidHeader = 8;

// Reads through memcpy, so fields at unaligned offsets inside caller buffers are read without any
// alignment requirement.
template <class T>
T readField(const BYTE* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T>
void appendField(std::vector<BYTE>& out, T value) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

// Overwrites bytes already in `out`, so the caller must already have sized the vector to cover at
// + sizeof(T).
template <class T>
void writeField(std::vector<BYTE>& out, size_t at, T value) {
    std::memcpy(out.data() + at, &value, sizeof value);
}

// Reserves the header first and fills it after the entries, because AclSize is known only once
// every entry is appended. Each entry is a type byte, a zero flags byte, its size, the rights mask
// and the SID, so an entry for a 16-byte SID is 8 + 16 = 24 bytes.
void appendAcl(std::vector<BYTE>& out, const std::vector<sim::AccessEntry>& entries) {
    const size_t start = out.size();
    out.resize(start + sizeof(ACL));
    for (const sim::AccessEntry& entry : entries) {
        out.push_back(entry.allow ? ACCESS_ALLOWED_ACE_TYPE : ACCESS_DENIED_ACE_TYPE);
        out.push_back(0);
        appendField<WORD>(out, static_cast<WORD>(8 + sidLength(entry.trustee)));
        appendField<DWORD>(out, entry.rights);
        appendSid(out, entry.trustee);
    }
    writeField<BYTE>(out, start, ACL_REVISION);
    // The size spans from the header's start to the vector's end, so it includes the header.
    writeField<WORD>(out, start + offsetof(ACL, AclSize), static_cast<WORD>(out.size() - start));
    writeField<WORD>(out, start + offsetof(ACL, AceCount), static_cast<WORD>(entries.size()));
}

} // namespace

bool readSid(const BYTE* data, sim::SecurityId* sid, size_t* length) {
    // Only the two header bytes are checked, so data must already hold the full SID that its count
    // byte describes.
    if (data == nullptr || data[0] != SID_REVISION || data[1] > SID_MAX_SUB_AUTHORITIES) {
        return false;
    }
    sid->authority = 0;
    // The six authority bytes are big-endian: each one shifts the value left by 8, so bytes
    // 0,0,0,0,0,5 give 5.
    for (int i = 2; i < 8; ++i) {
        sid->authority = sid->authority << 8 | data[i];
    }
    sid->subAuthorities.clear();
    for (BYTE i = 0; i < data[1]; ++i) {
        // Sub-authorities follow at offset 8 in native byte order, four bytes each.
        sid->subAuthorities.push_back(readField<DWORD>(data + kSidHeader + 4 * i));
    }
    if (length != nullptr) {
        *length = kSidHeader + 4 * size_t{data[1]};
    }
    return true;
}

size_t sidLength(const sim::SecurityId& sid) { return kSidHeader + 4 * sid.subAuthorities.size(); }

void appendSid(std::vector<BYTE>& out, const sim::SecurityId& sid) {
    out.push_back(SID_REVISION);
    out.push_back(static_cast<BYTE>(sid.subAuthorities.size()));
    // Writes the authority most significant byte first (shift 40 down to 0), the reverse of
    // readSid's rebuild, so a SID written here reads back unchanged.
    for (int shift = 40; shift >= 0; shift -= 8) {
        out.push_back(static_cast<BYTE>(sid.authority >> shift));
    }
    for (uint32_t sub : sid.subAuthorities) {
        appendField<DWORD>(out, sub);
    }
}

bool readAcl(const BYTE* data, std::vector<sim::AccessEntry>* entries) {
    // The header fields are read before anything is checked, so data must cover at least a full
    // ACL header.
    const BYTE revision = data[0];
    const WORD size = readField<WORD>(data + offsetof(ACL, AclSize));
    const WORD count = readField<WORD>(data + offsetof(ACL, AceCount));
    if ((revision != ACL_REVISION && revision != ACL_REVISION_DS) || size < sizeof(ACL)) {
        return false;
    }
    entries->clear();
    size_t at = sizeof(ACL);
    // Before each entry is parsed it is checked against the declared list size. Its fixed part
    // must fit, its own AceSize must stay inside the list, and its SID, at offset 8 after header
    // and mask, must fit inside the entry. Any failure rejects the whole list, and entries may
    // then hold the ones read so far.
    for (WORD i = 0; i < count; ++i) {
        if (at + sizeof(ACCESS_ALLOWED_ACE) > size) {
            return false;
        }
        const BYTE type = data[at];
        const WORD aceSize = readField<WORD>(data + at + offsetof(ACE_HEADER, AceSize));
        sim::AccessEntry entry;
        size_t sidBytes = 0;
        if ((type != ACCESS_ALLOWED_ACE_TYPE && type != ACCESS_DENIED_ACE_TYPE) || at + aceSize > size ||
            !readSid(data + at + 8, &entry.trustee, &sidBytes) || 8 + sidBytes > aceSize) {
            return false;
        }
        entry.allow = type == ACCESS_ALLOWED_ACE_TYPE;
        entry.rights = readField<DWORD>(data + at + offsetof(ACCESS_ALLOWED_ACE, Mask));
        entries->push_back(std::move(entry));
        // Advances by the entry's declared size rather than 8 plus the SID length, so any padding
        // after the SID is skipped.
        at += aceSize;
    }
    return true;
}

// Both descriptor forms keep the control word at byte 2, so it is read before the form is known.
bool readDescriptorDacl(const void* descriptor, std::optional<std::vector<sim::AccessEntry>>* dacl) {
    const auto* bytes = static_cast<const BYTE*>(descriptor);
    if (bytes == nullptr || bytes[0] != SECURITY_DESCRIPTOR_REVISION) {
        return false;
    }
    const auto control = readField<SECURITY_DESCRIPTOR_CONTROL>(bytes + 2);
    const BYTE* list = nullptr;
    // A self-relative descriptor stores the list as a byte offset from its own start, with 0
    // meaning none; the absolute form holds a pointer.
    if ((control & SE_SELF_RELATIVE) != 0) {
        const DWORD offset = readField<DWORD>(bytes + offsetof(SECURITY_DESCRIPTOR_RELATIVE, Dacl));
        list = offset != 0 ? bytes + offset : nullptr;
    } else {
        list = reinterpret_cast<const BYTE*>(static_cast<const SECURITY_DESCRIPTOR*>(descriptor)->Dacl);
    }
    // A missing present flag and a present flag with no list both yield an empty optional, so a
    // null list and an absent one read alike.
    if ((control & SE_DACL_PRESENT) == 0 || list == nullptr) {
        dacl->reset();
        return true;
    }
    std::vector<sim::AccessEntry> entries;
    if (!readAcl(list, &entries)) {
        return false;
    }
    *dacl = std::move(entries);
    return true;
}

// Starts from a zeroed header, so any part that `which` leaves out keeps a zero offset. Each
// requested part goes straight after what is already written. With owner and DACL both requested,
// the owner SID follows the header and the list follows the owner.
std::vector<BYTE> selfRelativeDescriptor(const sim::KeySecurity& security, SECURITY_INFORMATION which) {
    std::vector<BYTE> out(sizeof(SECURITY_DESCRIPTOR_RELATIVE), 0);
    SECURITY_DESCRIPTOR_CONTROL control = SE_SELF_RELATIVE;
    out[0] = SECURITY_DESCRIPTOR_REVISION;
    if ((which & OWNER_SECURITY_INFORMATION) != 0) {
        writeField<DWORD>(out, offsetof(SECURITY_DESCRIPTOR_RELATIVE, Owner), static_cast<DWORD>(out.size()));
        appendSid(out, security.owner);
    }
    if ((which & DACL_SECURITY_INFORMATION) != 0) {
        // The present flag is set even when security.access is empty. The Dacl offset then stays
        // 0, which readDescriptorDacl reads back as a null list.
        control |= SE_DACL_PRESENT;
        if (security.access) {
            writeField<DWORD>(out, offsetof(SECURITY_DESCRIPTOR_RELATIVE, Dacl), static_cast<DWORD>(out.size()));
            appendAcl(out, *security.access);
        }
    }
    // Control is written last, because the DACL flag is decided above.
    writeField<SECURITY_DESCRIPTOR_CONTROL>(out, 2, control);
    return out;
}

} // namespace plat::detail

namespace {

// Sets the last error and returns FALSE, so a failing call can return it directly or from a
// conditional.
BOOL fail(DWORD error) {
    plat::detail::setLastErrorInternal(error);
    return FALSE;
}

} // namespace

BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD sub0, DWORD sub1, DWORD sub2,
                              DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7, PSID* sid) {
    noteCall(__func__);
    // count must be 1 to 8 to match the eight sub-authority arguments; only the first count of
    // them are copied.
    if (authority == nullptr || sid == nullptr || count == 0 || count > 8) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    const DWORD subs[8] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
    const size_t length = plat::detail::kSidHeader + 4 * size_t{count};
    // Allocated with calloc; FreeSid releases it with std::free, so the two calls must be paired.
    auto* made = static_cast<BYTE*>(std::calloc(1, length));
    if (made == nullptr) {
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    made[0] = SID_REVISION;
    made[1] = count;
    // The authority's six bytes are copied as given, so the caller's byte order is kept.
    std::memcpy(made + 2, authority->Value, 6);
    std::memcpy(made + plat::detail::kSidHeader, subs, 4 * size_t{count});
    *sid = made;
    return TRUE;
}

PVOID FreeSid(PSID sid) {
    noteCall(__func__);
    std::free(sid);
    return nullptr;
}

BOOL IsValidSid(PSID sid) {
    noteCall(__func__);
    sim::SecurityId read;
    return plat::detail::readSid(static_cast<const BYTE*>(sid), &read) ? TRUE : fail(ERROR_INVALID_SID);
}

DWORD GetLengthSid(PSID sid) {
    noteCall(__func__);
    sim::SecurityId read;
    size_t length = 0;
    // An unsound SID returns 0 and, unlike IsValidSid, sets no last error.
    return plat::detail::readSid(static_cast<const BYTE*>(sid), &read, &length) ? static_cast<DWORD>(length) : 0;
}

BOOL InitializeAcl(PACL acl, DWORD length, DWORD revision) {
    noteCall(__func__);
    if (acl == nullptr || (revision != ACL_REVISION && revision != ACL_REVISION_DS)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // The length must be a multiple of four from the header size up to 0xFFFF, so the largest
    // accepted is 0xFFFC. A length under the header reports ERROR_INSUFFICIENT_BUFFER; any other
    // bad length reports ERROR_INVALID_PARAMETER.
    if (length < sizeof(ACL) || length > 0xFFFF || length % sizeof(DWORD) != 0) {
        return fail(length < sizeof(ACL) ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
    }
    *acl = ACL{static_cast<BYTE>(revision), 0, static_cast<WORD>(length), 0, 0};
    return TRUE;
}

BOOL AddAccessAllowedAce(PACL acl, DWORD revision, DWORD mask, PSID sid) {
    noteCall(__func__);
    std::vector<sim::AccessEntry> entries;
    // readAcl first checks the existing entries against AclSize, so the walk below that sums their
    // AceSize fields stays inside the list.
    if (acl == nullptr || !plat::detail::readAcl(reinterpret_cast<const BYTE*>(acl), &entries)) {
        return fail(ERROR_INVALID_ACL);
    }
    if (revision != ACL_REVISION && revision != ACL_REVISION_DS) {
        return fail(ERROR_REVISION_MISMATCH);
    }
    sim::SecurityId trustee;
    size_t sidBytes = 0;
    if (!plat::detail::readSid(static_cast<const BYTE*>(sid), &trustee, &sidBytes)) {
        return fail(ERROR_INVALID_SID);
    }
    // The end of the entries already in the list.
    auto* bytes = reinterpret_cast<BYTE*>(acl);
    size_t used = sizeof(ACL);
    for (WORD i = 0; i < acl->AceCount; ++i) {
        used += plat::detail::readField<WORD>(bytes + used + offsetof(ACE_HEADER, AceSize));
    }
    // The new entry is header and mask (8 bytes) plus the SID. For a 16-byte SID it needs 24 free
    // bytes after the last entry, or the call fails with ERROR_ALLOTTED_SPACE_EXCEEDED.
    const size_t aceSize = 8 + sidBytes;
    if (used + aceSize > acl->AclSize) {
        return fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
    }
    const ACE_HEADER header{ACCESS_ALLOWED_ACE_TYPE, 0, static_cast<WORD>(aceSize)};
    std::memcpy(bytes + used, &header, sizeof header);
    std::memcpy(bytes + used + offsetof(ACCESS_ALLOWED_ACE, Mask), &mask, sizeof mask);
    // The SID's bytes are copied verbatim, and AceCount is raised only once the entry is fully
    // written.
    std::memcpy(bytes + used + 8, sid, sidBytes);
    ++acl->AceCount;
    return TRUE;
}

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
    noteCall(__func__);
    if (descriptor == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (revision != SECURITY_DESCRIPTOR_REVISION) {
        return fail(ERROR_UNKNOWN_REVISION);
    }
    *static_cast<SECURITY_DESCRIPTOR*>(descriptor) = SECURITY_DESCRIPTOR{SECURITY_DESCRIPTOR_REVISION, 0, 0, nullptr,
                                                                          nullptr, nullptr, nullptr};
    return TRUE;
}

BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL dacl, BOOL defaulted) {
    noteCall(__func__);
    auto* absolute = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    // A null descriptor reports ERROR_UNKNOWN_REVISION here, just like a wrong revision.
    if (absolute == nullptr || absolute->Revision != SECURITY_DESCRIPTOR_REVISION) {
        return fail(ERROR_UNKNOWN_REVISION);
    }
    // Only an absolute descriptor holds a pointer to its list, so a self-relative one is refused.
    if ((absolute->Control & SE_SELF_RELATIVE) != 0) {
        return fail(ERROR_INVALID_SECURITY_DESCR);
    }
    // Both DACL flags are cleared first, so a call with present FALSE leaves neither set, whatever
    // an earlier call set.
    absolute->Control &= static_cast<SECURITY_DESCRIPTOR_CONTROL>(~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
    // Stores the caller's pointer, so the list must stay valid while the descriptor is in use;
    // readDescriptorDacl dereferences it.
    absolute->Dacl = present ? dacl : nullptr;
    if (present) {
        absolute->Control |= SE_DACL_PRESENT;
        if (defaulted) {
            absolute->Control |= SE_DACL_DEFAULTED;
        }
    }
    return TRUE;
}

BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
    noteCall(__func__);
    std::optional<std::vector<sim::AccessEntry>> dacl;
    // A descriptor counts as sound when readDescriptorDacl accepts it: its revision byte and, when
    // a list is present, every entry of that list.
    return plat::detail::readDescriptorDacl(descriptor, &dacl) ? TRUE : fail(ERROR_INVALID_SECURITY_DESCR);
}
