/*
 * Keeps the process-wide generator state, which is 1 until seeded; next advances it before
 * drawing. It also maps drawn numbers to characters.
 */
#include "os_common/image/KeyTextGenerator.h"

namespace Ostrel::KeyTextGenerator {

namespace {
uint32_t generatorState = 1;
}

uint32_t state()
{
    return generatorState;
}

void setState(uint32_t state)
{
    generatorState = state;
}

uint32_t next()
{
    generatorState = generatorState * 1103515245u + 12345u;
    return (generatorState >> 16) & 0x7FFFu;
}

char character(uint32_t number)
{
    // A drawn number is at most 32767, so modulo 128 keeps its low 7 bits; for example, 200 gives
    // 72, which is 'H'.
    return static_cast<char>(number % 128);
}

} // namespace Ostrel::KeyTextGenerator
