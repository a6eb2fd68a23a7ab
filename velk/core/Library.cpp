/*
 * Holds the process-wide options set once by InitializeLibrary, which also registers the
 * tree-delta event source, and answers the library's fixed version values.
 */
#include "velk/core/Library.h"

#include "velk/core/EventSourceVelkModTreeDelta.h"

namespace Core {

namespace {

// File-local state, written only by the first InitializeLibrary call.
bool initialized = false;
bool deviceTreeDumpOption = false;
bool performTimeOption = false;

}  // namespace

void InitializeLibrary(const bool& deviceTreeDump, const bool& performTime)
{
    // Because of this flag, repeated calls do nothing and the event source is registered only
    // once.
    if (initialized) {
        return;
    }
    initialized = true;
    deviceTreeDumpOption = deviceTreeDump;
    performTimeOption = performTime;
    Core::RegisterEventSource(EVENT_SOURCE_VELKMOD_TREE_DELTA,
                              Common::shared_ptr<EventSourceCreatorBase>(new EventSourceCreator<EventSourceVelkModTreeDelta>()));
}

bool IsDeviceTreeDumpEnabled()
{
    return deviceTreeDumpOption;
}

bool IsPerformTimeEnabled()
{
    return performTimeOption;
}

unsigned char GetLibraryVersionMajor()
{
    return 3;
}

unsigned char GetLibraryVersionMinor()
{
    return 10;
}

unsigned char GetLibraryVersionRevision()
{
    return 2;
}

unsigned char GetLibraryVersionBuild()
{
    return 0;
}

std::string GetLibraryBuildDate()
{
    return "2017-04-13";
}

}  // namespace Core
