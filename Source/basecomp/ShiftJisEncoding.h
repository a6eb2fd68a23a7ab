#pragma once

#include <expat.h>

// Expat's handler for encodings it does not know itself: it takes on
// "SHIFT_JIS" (in any case) and refuses every other name, which fails the
// document.
int OnUnknownEncoding(void* handlerData, const XML_Char* name, XML_Encoding* info);
