// The heap the process holds through operator new, counted by a replacement
// of the global allocation functions linked into a benchmark: the bytes held
// now and the most held since the last restart of the peak. Allocations made
// with malloc directly (the C libraries') are not counted.
#pragma once

#include <cstddef>

namespace benchsupport {

std::size_t heapBytesHeld();
// The most bytes held since restartHeapPeak().
std::size_t heapPeakBytes();
// The peak starts again from the bytes held now.
void restartHeapPeak();

}  // namespace benchsupport
