#pragma once

#include "os_common/exception_handling/NonCopyable.h"

// Keeps an object that must outlive its owner (a worker whose thread was
// killed while it may have held the object's lock) reachable for the rest of
// the process; it is never destroyed.
void abandonObject(Ostrel::NonCopyable* object);
