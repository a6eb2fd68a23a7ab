// English names of the languages of locale identifiers (LOCALE_SENGLANGUAGE).
#pragma once

#include <string>

#include "platform/types.h"

namespace plat::detail {

// The English name of the locale's primary language ("English", "French",
// ...); empty for a language the stand-in does not name.
std::u16string englishLanguageName(LCID locale);

} // namespace plat::detail
