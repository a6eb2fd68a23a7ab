// Sanitize as a drive reports it, shared by the SCSI disk and the ATA
// command set: where a sanitize stands, and the maker's sanitize and
// download information page (VPD page 0xD0 of a SCSI disk, page 0 of general purpose log 0xD0 of
// an ATA drive).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

struct SanitizeState {
    enum class Kind {
        None,
        InProgress,  // with `progress`, 0 to 65535 for 0 to 100 percent
        Completed,   // the last sanitize completed without error
        Failed,      // left with AUSE set: EXIT FAILURE MODE may clear it
        FailedRestricted,  // left with AUSE clear: only another sanitize clears it
    };
    Kind kind = Kind::None;
    uint16_t progress = 0;
};

// The download fields of the same page: the page length it reports (bytes
// 2-3; the page still carries all its 60 bytes, as a drive whose length
// field falls short of its data does), the download buffer size in KiB
// (bytes 10-11), non-disruptive download (byte 41 bit 6) and byte 53: bit 7
// `tfwdl`, bit 6 `ffwdl`, bits 4-0 the fast write-buffer modes.
struct DownloadCapabilities {
    uint16_t pageLength = 56;
    uint16_t bufferKiB = 0;
    bool nonDisruptive = false;
    bool tfwdl = false;
    bool ffwdl = false;
    uint8_t fastModes = 0;  // 0..31
};

// The 60-byte page: bytes 2-3 the page length, bytes 28-33 the
// estimated times of overwrite, block erase and cryptographic erase
// (`times`, big-endian), byte 42 the methods of `actions` (SANITIZE service
// actions 1 overwrite, 2 block erase, 3 cryptographic erase: bits 1, 2, 3)
// and bytes 46-48 that each may be left without a further sanitize; the
// download fields of `download`.
std::vector<uint8_t> sanitizeInformationPage(const std::vector<uint8_t>& actions,
                                             const std::array<uint16_t, 3>& times,
                                             const DownloadCapabilities& download = {});

}  // namespace sim
