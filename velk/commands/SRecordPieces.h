#pragma once

#include <cstdint>
#include <vector>

// An S-record image cut at record boundaries into the pieces an enclosure
// takes one WRITE BUFFER each: a piece collects whole records, each with up
// to two line-end bytes after it, until it holds at least 11264 bytes.
namespace SRecordPieces {

// Where a piece lies in the image.
struct Piece {
    uint32_t offset;
    uint32_t length;
};

enum class Outcome {
    Whole,    // every record is in a piece
    Refused,  // no record begins the image (after at most two line-end bytes)
    Corrupt,  // the pieces before the damage are listed, nothing after it
};

struct Cut {
    Outcome outcome;
    std::vector<Piece> pieces;
};

// The image ends where a record should start and only CR, LF, blank, NUL or
// 0x1A bytes remain; any other byte there, a byte count that is not two hex
// digits, or a record running past the image makes it corrupt.
Cut CutImage(const uint8_t* image, uint32_t length);

}  // namespace SRecordPieces
