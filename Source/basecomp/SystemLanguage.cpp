/*
 * Maps between the system's language and a short table of two-letter codes, matching by English
 * name in one direction and by code in the other.
 */
#include "Source/basecomp/SystemLanguage.h"

#include "Source/basecomp/Str.h"
#include "platform/system_info.h"

namespace {

struct Language {
    const WCHAR* name;  // English name of the language
    const WCHAR* code;
    WORD primaryId;
};

constexpr Language kLanguages[] = {
    {u"french", u"fr", 0x0C}, {u"spanish", u"es", 0x0A}, {u"german", u"de", 0x07},
    {u"italian", u"it", 0x10}, {u"japanese", u"ja", 0x11},
};

constexpr WORD kSublangSysDefault = 2;
constexpr WORD kDefaultLangId = 0x0809;

} // namespace

void GetSystemLanguageCode(WCHAR* code)
{
    if (code == nullptr) {
        return;
    }
    WCHAR name[256] = {};
    CStr chosen(u"en");
    if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGLANGUAGE, name, 255) > 0) {
        const CStr englishName(name);
        for (const Language& language : kLanguages) {
            if (englishName.CompareNoCase(language.name) == 0) {
                chosen = language.code;
                break;
            }
        }
    }
    // Every code in the table, and the "en" default, has two characters, so exactly two are copied
    // and the terminator follows.
    chosen.copy(code, 2);
    code[2] = 0;
}

WORD LanguageCodeToLangId(const WCHAR* code)
{
    if (code == nullptr) {
        return kDefaultLangId;
    }
    const CStr text(code);
    for (const Language& language : kLanguages) {
        if (text.CompareNoCase(language.code) == 0) {
            // The sublanguage sits above the low 10 bits: "fr" gives (2 << 10) | 0x0C = 0x080C.
            return static_cast<WORD>((kSublangSysDefault << 10) | language.primaryId);
        }
    }
    return kDefaultLangId;
}
