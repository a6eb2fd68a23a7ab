#pragma once

#include <cstdint>
#include <memory>

#include "os_common/image/EncryptionBase.h"

class ComponentLogger;

namespace Ostrel {

// Deciphers a firmware image with XTEA in two passes and checks the CRC-32
// that the image carries in its first word. Every flash task keeps a copy.
//
// Image layout: after the first pass over all L bytes, bytes 0 to 3 hold the
// expected CRC-32 of the plain body (little-endian); bytes 4 to L-1 are the
// body, deciphered by the second pass. In each pass only the 8-byte blocks
// followed by at least one more byte are deciphered.
class Decoder : public EncryptionBase {
public:
    // The logger is not owned; it receives the CRC mismatch message.
    Decoder(uint64_t keyHalf1, uint64_t keyHalf2, uint32_t cycles, ComponentLogger* logger);
    Decoder(const Decoder&) = default;
    Decoder& operator=(const Decoder&) = default;
    ~Decoder() override = default;

    // The same operation as decode.
    std::unique_ptr<uint8_t[]> apply(const uint8_t* bytes, uint64_t& length) override;
    // The plain body of L - 4 bytes and the length set to L - 4; null when the
    // CRC does not match (the length still becomes L - 4). Null with the length
    // unchanged for no bytes or a length below 4.
    virtual std::unique_ptr<uint8_t[]> decode(const uint8_t* bytes, uint64_t& length);

private:
    uint64_t keyHalf1_;
    uint64_t keyHalf2_;
    uint32_t cycles_;
    ComponentLogger* logger_;
};

} // namespace Ostrel
