/*
 * Maps a locale's primary language identifier to its English name by a linear search of a fixed
 * table.
 */
#include "language_names.h"

namespace plat::detail {
namespace {

struct LanguageName {
    WORD primary;
    const char16_t* name;
};

// Primary language identifiers (the low ten bits of a language identifier).
constexpr LanguageName kLanguageNames[] = {
    {0x04, u"Chinese"}, {0x05, u"Czech"},   {0x06, u"Danish"},     {0x07, u"German"},   {0x08, u"Greek"},
    {0x09, u"English"}, {0x0A, u"Spanish"}, {0x0B, u"Finnish"},    {0x0C, u"French"},   {0x0E, u"Hungarian"},
    {0x10, u"Italian"}, {0x11, u"Japanese"}, {0x12, u"Korean"},    {0x13, u"Dutch"},    {0x14, u"Norwegian"},
    {0x15, u"Polish"},  {0x16, u"Portuguese"}, {0x19, u"Russian"}, {0x1D, u"Swedish"},  {0x1F, u"Turkish"},
};

} // namespace

std::u16string englishLanguageName(LCID locale) {
    // Only the primary language bits are compared. For example, 0x0409 gives 0x09, which is
    // "English", and 0x040C gives 0x0C, which is "French".
    const WORD primary = static_cast<WORD>(locale & 0x3FF);
    for (const LanguageName& language : kLanguageNames) {
        if (language.primary == primary) {
            return language.name;
        }
    }
    // A primary language not in the table yields an empty string.
    return std::u16string();
}

} // namespace plat::detail
