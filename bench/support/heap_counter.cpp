/*
 * Replaces the global operator new and delete so each allocation through them is counted: held is
 * the bytes now allocated and peak the highest held since the last restartHeapPeak. Both count
 * malloc_usable_size, so allocator slack is included and the same figure is added and later
 * subtracted for a block. Memory taken through malloc directly never passes here.
 */
#include "support/heap_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace benchsupport {
namespace {

std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};

void* allocate(std::size_t size, std::size_t alignment)
{
    void* block = nullptr;
    // Plain new passes alignment 0, which takes the malloc branch; size 0 becomes 1 so every new
    // returns a distinct block.
    if (alignment <= alignof(std::max_align_t)) {
        block = std::malloc(size == 0 ? 1 : size);
    } else if (::posix_memalign(&block, alignment, size == 0 ? 1 : size) != 0) {
        block = nullptr;
    }
    if (block == nullptr) throw std::bad_alloc();
    const std::size_t usable = ::malloc_usable_size(block);
    const std::size_t now = held.fetch_add(usable, std::memory_order_relaxed) + usable;
    std::size_t seen = peak.load(std::memory_order_relaxed);
    // A failed compare_exchange_weak reloads seen, so the loop ends once peak is at least now,
    // even with other threads allocating.
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    return block;
}

void release(void* block) noexcept
{
    if (block == nullptr) return;
    held.fetch_sub(::malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
}

}  // namespace

std::size_t heapBytesHeld() { return held.load(); }
std::size_t heapPeakBytes() { return peak.load(); }
// Callers subtract heapBytesHeld taken just after this to get the rise during the measured work.
void restartHeapPeak() { peak.store(held.load()); }

}  // namespace benchsupport

void* operator new(std::size_t size) { return benchsupport::allocate(size, 0); }
void* operator new[](std::size_t size) { return benchsupport::allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return benchsupport::allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return benchsupport::allocate(size, static_cast<std::size_t>(alignment));
}
// The nothrow forms turn a failed allocation into a null return instead of bad_alloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return benchsupport::allocate(size, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// The sized and aligned forms ignore their extra arguments, since free releases both malloc and
// posix_memalign blocks.
void operator delete(void* block) noexcept { benchsupport::release(block); }
void operator delete[](void* block) noexcept { benchsupport::release(block); }
void operator delete(void* block, std::size_t) noexcept { benchsupport::release(block); }
void operator delete[](void* block, std::size_t) noexcept { benchsupport::release(block); }
void operator delete(void* block, std::align_val_t) noexcept { benchsupport::release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { benchsupport::release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { benchsupport::release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { benchsupport::release(block); }
