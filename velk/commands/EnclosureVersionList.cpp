#include "velk/commands/EnclosureVersionList.h"

#include "velk/core/Conversions.h"
#include "velk/core/Utilities.h"

void EnclosureVersionList::Append(const uint8_t* field)
{
    const std::string version = Common::ExtractDigitsAndDots(field, 4);
    if (version.empty()) {
        return;
    }
    ++count_;
    if (!text_.empty()) {
        text_ += ", ";
    }
    text_ += "(" + Common::UShortToString(count_) + ") " + version;
}
