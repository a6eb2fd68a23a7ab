#include "os_common/hal/storageApiVelk/StorageApiVelk.h"

#include "os_common/hal/storageApiVelk/StorageApiVelkBindings.h"
#include "velk/core/DeviceFactory.h"

namespace hal {

namespace {

constexpr const char* kStartupFailure = "Failed to initialize the RaviDIR library";

} // namespace

StorageApiVelk::FailedInitializeLibraryException::FailedInitializeLibraryException(const char* file, int line)
    : RuntimeExceptionBase(kStartupFailure, file, line)
{
}

StorageApiVelk::FailedInitializeLibraryException::FailedInitializeLibraryException(const RuntimeExceptionBase& built)
    : RuntimeExceptionBase(built)
{
}

StorageApiVelk::StorageApiVelk()
{
    // Both pairs go into the map: the identifier's qualified text and the
    // library text itself translate to the library text, so a text the
    // framework took from a value-bound identifier or from the symbol table
    // reads the same attribute.
    for (const IdentifierBinding& binding : identifierBindings()) {
        std::string& identifier = this->*binding.identifier;
        checkIdentifierBinding(binding, identifier);
        const std::string text = binding.libraryText;
        symbols[binding.symbol] = text;
        libraryNames[identifier] = text;
        if (!text.empty()) {
            libraryNames[text] = text;
        }
        if (binding.valueBinding) {
            identifier = text;
        }
    }

    configureLibrary();

    // The tree below the root is discovered by the first full re-enumeration.
    Core::DeviceFactory factory;
    libraryRoot = factory.GetRootDevice();
}

// The device index goes first, then the name map, then the root (the library
// keeps its own reference), then the interface with its lock.
StorageApiVelk::~StorageApiVelk() = default;

std::string StorageApiVelk::toLibraryName(const std::string& identifier) const
{
    const auto entry = libraryNames.find(identifier);
    return entry == libraryNames.end() ? identifier : entry->second;
}

} // namespace hal
