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

} // namespace Xml
