/*
 * Walks an S-record image one record at a time, using each record's two hex count digits to step
 * over it. A piece closes once it reaches kPieceSize. Filler bytes end the walk. Any other
 * non-record byte stops it as corrupt, keeping only the pieces already closed.
 */
#include "velk/commands/SRecordPieces.h"

#include "velk/core/HexText.h"

namespace SRecordPieces {
namespace {

constexpr uint32_t kPieceSize = 0x2C00;

bool IsLineEnd(uint8_t byte)
{
    return byte == '\r' || byte == '\n';
}

// What may follow the last record.
bool IsFiller(uint8_t byte)
{
    return IsLineEnd(byte) || byte == ' ' || byte == 0 || byte == 0x1A;
}

// Moves `at` past up to two line-end bytes.
uint32_t SkipLineEnds(const uint8_t* image, uint32_t length, uint32_t at)
{
    for (int i = 0; i < 2 && at < length && IsLineEnd(image[at]); ++i) {
        ++at;
    }
    return at;
}

bool OnlyFillerFrom(const uint8_t* image, uint32_t length, uint32_t at)
{
    for (; at < length; ++at) {
        if (!IsFiller(image[at])) {
            return false;
        }
    }
    return true;
}

}  // namespace

Cut CutImage(const uint8_t* image, uint32_t length)
{
    Cut cut{Outcome::Whole, {}};
    // A null image is refused by starting at its end.
    uint32_t at = image == nullptr ? length : SkipLineEnds(image, length, 0);
    if (at >= length || image[at] != 'S') {
        cut.outcome = Outcome::Refused;
        return cut;
    }
    uint32_t start = at;
    while (at < length) {
        if (image[at] != 'S') {
            if (!OnlyFillerFrom(image, length, at)) {
                cut.outcome = Outcome::Corrupt;
                return cut;
            }
            break;
        }
        // With fewer than four bytes left there is no room for the count digits, so they count as
        // invalid.
        const int high = length - at >= 4 ? Common::HexDigitValue(static_cast<char>(image[at + 2])) : -1;
        const int low = length - at >= 4 ? Common::HexDigitValue(static_cast<char>(image[at + 3])) : -1;
        // A record is the 'S', the type character, the two count digits and twice the count in
        // characters. A count of 0x13 gives 2*19+4 = 42 bytes, and invalid digits give 0, which is
        // rejected below.
        const uint32_t record = high < 0 || low < 0 ? 0 : 2 * static_cast<uint32_t>(high * 16 + low) + 4;
        if (record == 0 || record > length - at) {
            cut.outcome = Outcome::Corrupt;
            return cut;
        }
        at = SkipLineEnds(image, length, at + record);
        // A piece closes only after a whole record and its line ends, so it can exceed 11264 bytes
        // by up to one record and two line-end bytes.
        if (at - start >= kPieceSize) {
            cut.pieces.push_back(Piece{start, at - start});
            start = at;
        }
    }
    // The remainder becomes the last piece, which may be shorter than kPieceSize.
    if (at > start) {
        cut.pieces.push_back(Piece{start, at - start});
    }
    return cut;
}

}  // namespace SRecordPieces
