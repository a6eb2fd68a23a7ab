#pragma once

#include <cstdint>
#include <string>

namespace Ostrel {

// The image key text for a seed: 16 letters and digits drawn from the
// key-text generator, in four groups of four joined by "-". The generator's
// state is the same afterwards as before.
std::string makeKeyText(uint32_t seed);

// Splits a key text into its halves: characters 1 to 8 and 9 to 16, each read
// as 8 bytes, the first the most significant. False, the halves unchanged,
// unless the text holds 16 characters in four dash-joined groups of four.
bool decomposeKeyText(const std::string& text, uint64_t& half1, uint64_t& half2);

} // namespace Ostrel
