// The AddressSanitizer settings every fuzz target starts from; ASAN_OPTIONS
// still overrides them. An input of a device-reply target allocates and frees
// thousands of small objects, and recording thirty frames of the stack of
// each allocation and release took a fifth of its time. Eight frames still
// name the allocation's site and its callers in a report; the faulting access
// keeps its whole stack.
extern "C" const char* __asan_default_options()
{
    return "malloc_context_size=8";
}
