#pragma once
// The connector names a controller reply gives a device or box it reports:
// a 2-character name, and a table of eight 8-character long names, one per
// path, with the number of the active path. An active-path number above 7
// names no path.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Operations {

// Whether a reply's path number names one of the eight paths.
bool IsPathNumber(uint8_t path);

// Path `path`'s long name in the table of 8-character names at `table`, cut
// at its first NUL and trimmed; empty for a path number above 7.
std::string LongConnectorName(const unsigned char* reply, std::size_t size, std::size_t table, uint8_t path);

// The 2-character name at `offset`, cut at its first NUL.
std::string ShortConnectorName(const unsigned char* reply, std::size_t size, std::size_t offset);

// The long name of the active path (its number in the byte at `activePath`)
// when the controller supports long names; when that is empty, the
// 2-character name at `shortName`.
std::string ConnectorName(const unsigned char* reply, std::size_t size, bool longNames, std::size_t activePath,
                          std::size_t table, std::size_t shortName);

// The port text of a device in its IDENTIFY PHYSICAL DRIVE reply: the
// connector name as above at the reply's places, "??" read as the unknown
// port.
std::string IdentifyPortText(const unsigned char* reply, std::size_t size, bool longNames);

}  // namespace Operations
