#pragma once
// Process-wide locks of the library. Each is created once (the re-enumeration,
// enclosure-processor, enclosure chunk and command-cache locks when the library is loaded, the
// event locks on first use, safely against two threads asking at once) and
// destroyed at process exit; a shared one lives on while a copy is held.

#include "velk/core/ProcessMutex.h"
#include "velk/core/RecursiveProcessMutex.h"
#include "velk/core/SharedPtr.h"

namespace Common::Synchronization {

// Serialises re-enumerations in the process; taken before any tree lock.
Common::shared_ptr<ProcessMutex> GetLibraryReenumerationMutex();
// Guards the enclosure-processor lookups of the command layer.
ProcessMutex& GetEnclosureProcessorLookupMutex();
// Serialises the chunk sends of enclosure firmware downloads running in
// parallel threads; held for one chunk's send, never across the pause after it.
ProcessMutex& SesChunkMutex();
// Guards the system layer's command read cache, its adapter-discovery result
// and the allowed-controller list; held for one look-up, store or drop, never
// across a send or a scan.
ProcessMutex& GetCommandCacheMutex();
// Guards the event-source registry.
Common::shared_ptr<RecursiveProcessMutex> GetEventSourceRegistryMutex();
// Guards every event source's poll settings and each refresh-and-publish pass.
Common::shared_ptr<RecursiveProcessMutex> GetPollerMutex();

}  // namespace Common::Synchronization
