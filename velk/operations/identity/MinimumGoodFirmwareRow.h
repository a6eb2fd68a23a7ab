#pragma once
// The drive model whose early firmware revisions need an update although the
// drive names no minimum revision itself: its model text as the controller
// reports it (the vendor field "ATA" padded to 8 characters, then the
// product id), the revisions that need the update and the revision to reach.

namespace Operations {

inline constexpr const char* MinimumGoodFirmwareModel = "ATA     MDL0SATA01X";
inline constexpr const char* MinimumGoodFirmwareOldRevisions[] = {"XQG1", "XQG2", "XQG3"};
inline constexpr const char* MinimumGoodFirmwareRevision = "XQG6";

}  // namespace Operations
