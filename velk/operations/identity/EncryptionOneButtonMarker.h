#pragma once
// The recovery question a controller stores when it was set up for
// one-button encryption: 255 printable characters, compared whole.

#include <string_view>

namespace Operations {

inline constexpr std::string_view EncryptionOneButtonMarker =
    "ONE-BUTTON ENCRYPTION SETUP BY THE UPDATE COMPONENT; ONE-BUTTON "
    "ENCRYPTION SETUP BY THE UPDATE COMPONENT; ONE-BUTTON ENCRYPTION "
    "SETUP BY THE UPDATE COMPONENT; ONE-BUTTON ENCRYPTION SETUP BY TH"
    "E UPDATE COMPONENT; ONE-BUTTON ENCRYPTION SETUP BY THE UPD#END#";
static_assert(EncryptionOneButtonMarker.size() == 255);

}  // namespace Operations
