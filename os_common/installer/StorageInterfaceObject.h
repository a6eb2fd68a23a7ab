#pragma once

namespace hal {
class StorageApiInterface;
}

// The process-wide storage interface object: created on first use by device
// discovery, deleted when the library unloads.
hal::StorageApiInterface*& storageInterfaceObject();

// The object, created when it does not exist yet.
hal::StorageApiInterface* getStorageInterfaceObject();

// Deletes the object through its virtual destructor and forgets it.
void deleteStorageInterfaceObject();
