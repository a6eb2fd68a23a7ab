#pragma once

#include <cstdint>

namespace Ostrel {

// The process-wide pseudo-random generator from which image key texts are
// drawn, and the mapping from its numbers to characters. Every key text is
// made with these two; a key, and every image it deciphers, depends on them.
//
// Generator: a 32-bit linear congruential generator,
//     state = state * 1103515245 + 12345 (modulo 2^32),
// drawing the 15 bits 16 to 30 of the new state (0 to 32767). Its state is
// process-wide and unlocked: key texts are made on one thread.
// Mapping: a number becomes the ASCII character of its value modulo 128.
namespace KeyTextGenerator {

uint32_t state();
// Seeding sets the state to the seed.
void setState(uint32_t state);
uint32_t next();
char character(uint32_t number);

} // namespace KeyTextGenerator

} // namespace Ostrel
