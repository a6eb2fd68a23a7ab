#pragma once
// Little-endian fields of a controller reply and the data bytes of one
// feature page, read so that a device's reply never leads a read astray: a
// field that does not lie wholly inside the buffer reads as 0, and a page
// byte outside the page's data or the buffer reads as 0 too.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "velk/core/CopyPtr.h"
#include "velk/schema/ArrayController.h"

namespace Operations {

// The width-byte little-endian value at offset; 0 outside the buffer.
uint32_t ReplyField(const unsigned char* bytes, std::size_t size, std::size_t offset, std::size_t width);

// The characters of the width-byte text field at offset up to its first NUL,
// its width or the end of the buffer; empty when it starts outside.
std::string ReplyFieldText(const unsigned char* bytes, std::size_t size, std::size_t offset, std::size_t width);

template <class Record>
std::string ReplyText(const Common::copy_ptr<Record>& reply, std::size_t offset, std::size_t width)
{
    return ReplyFieldText(reply.bytes(), reply.byte_size(), offset, width);
}

template <class Record>
uint8_t ReplyByte(const Common::copy_ptr<Record>& reply, std::size_t offset)
{
    return static_cast<uint8_t>(ReplyField(reply.bytes(), reply.byte_size(), offset, 1));
}

template <class Record>
uint16_t ReplyShort(const Common::copy_ptr<Record>& reply, std::size_t offset)
{
    return static_cast<uint16_t>(ReplyField(reply.bytes(), reply.byte_size(), offset, 2));
}

template <class Record>
uint32_t ReplyWord(const Common::copy_ptr<Record>& reply, std::size_t offset)
{
    return ReplyField(reply.bytes(), reply.byte_size(), offset, 4);
}

// The 64-bit little-endian value at offset, its two 32-bit halves each read
// as ReplyWord.
template <class Record>
uint64_t ReplyQuad(const Common::copy_ptr<Record>& reply, std::size_t offset)
{
    return static_cast<uint64_t>(ReplyWord(reply, offset + 4)) << 32 | ReplyWord(reply, offset);
}

// One page of a SENSE FEATURE PAGES reply, found by page and subpage.
class FeaturePageData {
public:
    FeaturePageData(const Schema::ArrayController::FeaturePagesReply& featurePages, uint8_t page, uint8_t subpage);

    bool Found() const { return page_ != nullptr; }
    // The data length the page gives itself (0 when not found).
    uint16_t Length() const { return length_; }
    // Found with a data length above k: data byte k is the page's own.
    bool Covers(std::size_t k) const { return Found() && length_ > k; }
    // Data byte k (page byte 4 + k); 0 beyond the page's data or the buffer.
    uint8_t Byte(std::size_t k) const;
    // The 32-bit little-endian value of data bytes k to k + 3, each read as Byte.
    uint32_t Word(std::size_t k) const;

private:
    const unsigned char* page_;
    uint16_t length_;
    std::size_t available_;  // data bytes the buffer holds after the header
};

// Whether the given bit of a reply value is set.
inline bool Bit(uint32_t value, unsigned bit) { return ((value >> bit) & 1u) != 0; }

}  // namespace Operations
