/*
 * Builds a plug-and-play hardware identifier from a short identifier text, choosing the form by
 * the text's length.
 */
#include "Source/basecomp/HardwareId.h"

#include <string_view>

CStr MakeHardwareId(const WCHAR* identifier)
{
    CStr id;
    if (identifier == nullptr) {
        return id;
    }
    const std::u16string_view text(identifier);
    switch (text.size()) {
    case 7:
        id = u"*";
        id += text;
        break;
    case 8:
        id = u"PCI\\VEN_";
        id.append(text.substr(0, 4)).append(u"&DEV_").append(text.substr(4, 4));
        break;
    // "AAAABBBBCCCCDDDD" gives "PCI\VEN_AAAA&DEV_BBBB&SUBSYS_DDDDCCCC"; the two subsystem halves
    // swap.
    case 16:
        id = u"PCI\\VEN_";
        id.append(text.substr(0, 4)).append(u"&DEV_").append(text.substr(4, 4));
        id.append(u"&SUBSYS_").append(text.substr(12, 4)).append(text.substr(8, 4));
        break;
    default:
        break;
    }
    return id;
}
