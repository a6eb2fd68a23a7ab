#pragma once

#include <string>

namespace Xml {

// The text as the XML writer carries it: every character that XML 1.0 cannot
// hold (a control byte other than tab, line feed and carriage return, U+FFFE,
// U+FFFF) and every byte that does not begin a well-formed UTF-8 sequence is
// replaced by '?'. Well-formed UTF-8 text of allowed characters stays as it
// is, so the function changes nothing on its own output. '?' is ASCII and no
// markup, so a written document always reads back.
std::string writableText(const std::string& text);

// The text as the parser gives it back from a document the writer wrote it
// into, as an attribute value or as element text (where, beyond this, a
// carriage return reads back as a line feed): its written form (writableText)
// with each character narrowed the way the parser narrows it, to the low byte
// of each of its UTF-16 code units. ASCII stays as it is; "\xC3\xA9" (U+00E9) reads back as "\xE9",
// "\xE2\x82\xAC" (U+20AC) as "\xAC", and a character beyond U+FFFF as the low
// bytes of its two surrogates ("\xF0\x9F\x98\x80", U+1F600, as "=\0").
// Whoever looks for a text read from a written document compares it with this
// form.
std::string readBackText(const std::string& text);

} // namespace Xml
