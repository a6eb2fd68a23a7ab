/*
 * Maps edition words and the running system's product type to 16-bit edition masks held in two
 * fixed tables. ParseEditionCode lower-cases the word and returns the mask of the first table word
 * equal to it. GetCurrentEditionCode finds the entry for the product type and picks its R2 or
 * non-R2 mask by the SM_SERVERR2 metric.
 */
#include "Source/basecomp/EditionCode.h"

#include "Source/basecomp/Str.h"
#include "platform/system_info.h"

namespace {

struct EditionWord {
    const WCHAR* word;
    uint16_t mask;
};

constexpr EditionWord kEditionWords[] = {
    {u"", 0xFFFF},       {u"srvr", 0xFF05},     {u"core", 0xFF0A},     {u"r2", 0xFF0C},
    {u"r2srvr", 0xFF04}, {u"r2core", 0xFF08},   {u"dc", 0x040F},       {u"dcsrvr", 0x0405},
    {u"dccore", 0x040A}, {u"dcr2", 0x040C},     {u"dcr2srvr", 0x0404}, {u"dcr2core", 0x0408},
    {u"sbs", 0x0205},    {u"sbsr2", 0x0204},    {u"ebs", 0x0206},      {u"ebsr2", 0x0207},
};

struct CurrentEdition {
    DWORD productType;
    uint16_t mask;    // not R2
    uint16_t maskR2;  // R2
};

constexpr CurrentEdition kCurrentEditions[] = {
    {8, 0x0405, 0x0404},  {9, 0x0205, 0x0204},  {25, 0x0205, 0x0204},
    {12, 0x040A, 0x0408}, {13, 0x0102, 0x0108}, {14, 0x0102, 0x0108},
};

} // namespace

uint16_t GetCurrentEditionCode(DWORD productType) {
    const bool r2 = GetSystemMetrics(SM_SERVERR2) != 0;
    for (const CurrentEdition& entry : kCurrentEditions) {
        if (entry.productType == productType) {
            return r2 ? entry.maskR2 : entry.mask;
        }
    }
    // A product type outside the table falls back to 0xFF04 on an R2 system and to 0xFF05
    // otherwise.
    return r2 ? 0xFF04 : 0xFF05;
}

uint16_t ParseEditionCode(const WCHAR* word) {
    CStr lowered(word);
    lowered.ToLower();
    for (const EditionWord& entry : kEditionWords) {
        if (lowered == entry.word) {
            return entry.mask;
        }
    }
    return 0;
}
