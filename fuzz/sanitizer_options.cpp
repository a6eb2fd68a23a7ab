// The AddressSanitizer settings every fuzz target starts from; ASAN_OPTIONS
// still overrides them.
//
// An input of a device-reply target allocates and frees thousands of small
// objects, and recording thirty frames of the stack of each allocation and
// release took a fifth of its time. Eight frames still name the allocation's
// site and its callers in a report; the faulting access keeps its whole stack.
//
// Freed memory waits in a quarantine of 64 MiB instead of 256 before it is
// used again. An input frees under half a megabyte, so a use after free is
// still caught across a hundred inputs and more; the larger quarantine only
// made the allocator cycle through memory the kernel had to fault in anew,
// up to half an input's time.
extern "C" const char* __asan_default_options()
{
    return "malloc_context_size=8:quarantine_size_mb=64";
}
