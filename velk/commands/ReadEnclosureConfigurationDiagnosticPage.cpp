#include "velk/commands/ReadEnclosureConfigurationDiagnosticPage.h"

#include "velk/commands/ReceiveDiagnosticPage.h"
#include "velk/core/Utilities.h"

namespace {

// Page byte of the enclosure descriptor's 4-byte product revision level.
constexpr unsigned short kProductRevisionLevel = 44;

}  // namespace

bool ReadEnclosureConfigurationDiagnosticPage::Execute(SCSIDevice& device)
{
    // Page 1 with an allocation length of 1036.
    return ReceiveDiagnosticPage(*this, device, 0x01, 0x040C, buffer_, kLength);
}

std::string ReadEnclosureConfigurationDiagnosticPage::GetProductRevisionLevel() const
{
    if (!Moved(kProductRevisionLevel, 4)) {
        return std::string();
    }
    return Common::ExtractDigitsAndDots(buffer_ + kProductRevisionLevel, 4);
}
