// Compiled with a component area's include path, this file must not find the
// header it names: the simulated machine's headers are the tests' alone.
#include OSTREL_LAYERING_PROBE_HEADER
