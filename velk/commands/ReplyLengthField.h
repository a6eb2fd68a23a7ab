#pragma once
// Where a read's reply says how many bytes it holds, and the judgement of a
// reply that moved fewer bytes than its read asked for.

#include <cstdint>

// A big-endian field of `width` bytes at `offset` giving the bytes of the
// reply after its first `base`. A reply without such a field (width 0) holds
// `base` bytes: a reply of fixed length names its length there, and a base
// of 0 leaves the reply unjudged.
struct ReplyLengthField {
    uint32_t offset = 0;
    uint32_t width = 0;
    uint32_t base = 0;
};

// INQUIRY's additional length (byte 4), a vital product data page's or a
// diagnostic page's page length (bytes 2-3), MODE SENSE(10)'s mode data
// length (bytes 0-1).
inline constexpr ReplyLengthField kInquiryLength{4, 1, 5};
inline constexpr ReplyLengthField kPageLength{2, 2, 4};
inline constexpr ReplyLengthField kModeDataLength{0, 2, 2};

// A reply of `length` bytes that carries no length field.
constexpr ReplyLengthField FixedReplyLength(uint32_t length)
{
    return {0, 0, length};
}

// Whether the reply of a read that asked for `asked` bytes and moved `moved`
// of them into `reply` is cut: fewer moved than asked and than the reply
// holds. A length field the read did not move whole says nothing, and the
// reply may then hold anything up to what was asked.
bool ReplyCut(const ReplyLengthField& field, const uint8_t* reply, uint32_t asked, uint32_t moved);
