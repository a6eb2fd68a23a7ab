#include "os_common/hal/storageApiVelk/StorageApiVelk.h"

#include "os_common/generic/TextFunctions.h"
#include "os_common/installer/InstallerGlobals.h"
#include "os_common/logging/PrintInterface.h"
#include "os_common/threads/CommonLock.h"
#include "platform/thread.h"
#include "velk/core/AttributeConstants.h"

namespace hal {

namespace {

// Writes the formatted line to each log that is set.
template <typename... Arguments>
void printToBothLogs(const char* format, Arguments... arguments)
{
    for (PrintInterface* log : {Ostrel::engineeringLogPrinter, Ostrel::hostLogPrinter}) {
        if (log != nullptr) {
            log->printf(format, arguments...);
        }
    }
}

void writeToBothLogs(const char* text)
{
    for (PrintInterface* log : {Ostrel::engineeringLogPrinter, Ostrel::hostLogPrinter}) {
        if (log != nullptr) {
            log->write(text);
        }
    }
}

} // namespace

void StorageApiVelk::refreshAll()
{
    refreshLibraryDevice(libraryRoot);
}

void StorageApiVelk::refreshDevice(const std::string& id)
{
    refreshLibraryDevice(findLibraryDevice(id));
}

void StorageApiVelk::reenumerateAll()
{
    reenumerateLibraryDevice(libraryRoot);
    resetGenericHbas(libraryRoot);
}

void StorageApiVelk::reenumerateDevice(const std::string& id)
{
    reenumerateLibraryDevice(findLibraryDevice(id));
}

void StorageApiVelk::refreshLibraryDevice(DevicePtr device)
{
    CommonLock hold(this, true);
    if (device.get() == nullptr) {
        throw FailedInitializeLibraryException(__FILE__, __LINE__);
    }
    device->Refresh();
}

void StorageApiVelk::reenumerateLibraryDevice(DevicePtr device)
{
    CommonLock hold(this, true);
    if (device.get() == nullptr) {
        throw FailedInitializeLibraryException(__FILE__, __LINE__);
    }
    // The base predicate: everything is rediscovered and read again, but no
    // write operation is registered on the way.
    Core::Device::ReenumeratePredicate everything;
    device->ReenumerateAndNotify(everything);
}

// A generic adapter that reports no PCI subsystem id is reset: the devices
// below it stay in the tree but are stale, so no search finds them.
void StorageApiVelk::resetGenericHbas(DevicePtr device)
{
    const std::string adapterType = toLibraryName(HbaAttrAdapterType);
    const std::string generic = toLibraryName(HbaAttrAdapterTypeValueGeneric);
    const std::string subsystemId = toLibraryName(HbaAttrSubsystemID);
    for (auto child = device->BeginChildren(); child != device->EndChildren(); ++child) {
        if (readLibraryAttribute(*child, adapterType) != generic) {
            continue;
        }
        // The library publishes the id as an unsigned 32-bit decimal; ids
        // past the signed range are ids all the same.
        if (stringToUnsigned(readLibraryAttribute(*child, subsystemId)) == 0) {
            (*child)->Reset();
        }
    }
}

void StorageApiVelk::logOperationReturn(const Core::OperationReturn& result, const std::string& request, int& depth)
{
    const bool succeeded = result.IsSuccess();
    if (depth == 0) {
        const unsigned thread = static_cast<unsigned>(GetCurrentThreadId());
        if (succeeded) {
            if (Ostrel::engineeringLogPrinter != nullptr) {
                Ostrel::engineeringLogPrinter->printf("%u: %s request %s\n", thread, request.c_str(), "succeeded");
            }
        } else {
            printToBothLogs("%u: %s request %s\n", thread, request.c_str(), "failed");
        }
    }
    if (succeeded) {
        return;
    }
    for (auto attribute = result.BeginAttributes(); attribute != result.EndAttributes(); ++attribute) {
        printToBothLogs("\t%s = %s\n", attribute->first.c_str(), attribute->second.ToString().c_str());
    }
    if (!result.HasAttribute(ATTR_NAME_OPERATION_RETURN_LIST)) {
        return;
    }
    writeToBothLogs("\n");
    writeToBothLogs("\t\t** Operation Return List Begin**\n");
    const auto nested =
        result.GetAttribute(ATTR_NAME_OPERATION_RETURN_LIST).GetValue<Common::list<Core::OperationReturn>>();
    for (const Core::OperationReturn& inner : nested) {
        int innerDepth = depth + 1;
        logOperationReturn(inner, request, innerDepth);
    }
    writeToBothLogs("\t\t** Operation Return List End **\n");
}

} // namespace hal
