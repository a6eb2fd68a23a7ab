/*
 * Builds cipher keys as byte vectors, appending each 64-bit value most significant byte first. For
 * example, 0x0102030405060708 becomes the bytes 01 to 08, and a Key128 holds half1's 8 bytes and
 * then half2's.
 */
#include "os_common/image/EncryptionBase.h"

namespace {

void appendBigEndian(std::vector<uint8_t>& bytes, uint64_t value)
{
    for (int shift = 56; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
}

} // namespace

EncryptionBase::Key64::Key64(uint64_t value)
{
    // Room for both halves is reserved here, so Key128 appends its second 8 bytes without growing
    // the vector again.
    reserve(16);
    appendBigEndian(*this, value);
}

EncryptionBase::Key128::Key128(uint64_t half1, uint64_t half2) : Key64(half1)
{
    appendBigEndian(*this, half2);
}
