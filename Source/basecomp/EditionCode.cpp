#include "Source/basecomp/EditionCode.h"

#include "Source/basecomp/Str.h"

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

} // namespace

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
