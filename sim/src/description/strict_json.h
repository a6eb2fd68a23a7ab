// Reads a description's text into JSON, refusing what a plain parse would
// take or crash on: nesting deeper than kMaxDepth levels (refused before it
// is built), a key given twice in one object and a number the parser cannot
// hold, each named by its JSON path.
#pragma once

#include <istream>
#include <stdexcept>

#include "walker.h"

namespace sim::description {

// Far above what a machine needs; the path of the first value past it is named.
constexpr size_t kMaxDepth = 64;

// Text that is not JSON at all; the message has the line and column.
class MalformedJson : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws MalformedJson, or DescriptionError for the cases above.
Json readJson(std::istream& in);

} // namespace sim::description
