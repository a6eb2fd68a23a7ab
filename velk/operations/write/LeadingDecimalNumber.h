#pragma once
// Firmware revisions and versions compared as numbers: the longest number in
// decimal notation at the start of the text (an optional sign, digits with
// an optional decimal point, an optional exponent), as a 32-bit floating-
// point value; 0 when the text does not begin with one.

#include <string>

namespace Operations {

float LeadingDecimalNumber(const std::string& text);

}  // namespace Operations
