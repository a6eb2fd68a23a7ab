/*
 * Bytewise set operations on drive maps, one bit per drive. Every operation except HasDrives is
 * limited by Common to the bytes that both maps hold.
 */
#include "velk/operations/discover/DriveMapSets.h"

#include <algorithm>

#include "velk/commands/DriveMap.h"
#include "velk/operations/DriveMapCount.h"

namespace Operations {

namespace {

std::size_t Common(const DriveMap& first, const DriveMap& second)
{
    // A map with no buffer gives a common length of zero, so Add and Remove change nothing and
    // ShareDrives returns false.
    if (first.GetBytes() == nullptr || second.GetBytes() == nullptr) {
        return 0;
    }
    return std::min(first.GetSize(), second.GetSize());
}

}  // namespace

void AddDrives(DriveMap& target, const DriveMap& source)
{
    const std::size_t size = Common(target, source);
    for (std::size_t i = 0; i < size; ++i) {
        target.GetBytes()[i] |= source.GetBytes()[i];
    }
}

void RemoveDrives(DriveMap& target, const DriveMap& source)
{
    const std::size_t size = Common(target, source);
    for (std::size_t i = 0; i < size; ++i) {
        // ~ acts on the byte promoted to int; the cast trims it back to one byte before the and.
        target.GetBytes()[i] &= static_cast<unsigned char>(~source.GetBytes()[i]);
    }
}

bool HasDrives(const DriveMap& map)
{
    // Relies on CountDrives over the whole map, so it is not limited to a common length the way
    // the other operations are.
    return CountDrives(map) != 0;
}

bool ShareDrives(const DriveMap& first, const DriveMap& second)
{
    const std::size_t size = Common(first, second);
    for (std::size_t i = 0; i < size; ++i) {
        if ((first.GetBytes()[i] & second.GetBytes()[i]) != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace Operations
