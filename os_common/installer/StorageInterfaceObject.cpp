#include "os_common/installer/StorageInterfaceObject.h"

#include "os_common/hal/storageApiExtension/StorageApiExtension.h"
#include "os_common/hal/storageApiVelk/StorageApiVelk.h"

hal::StorageApiInterface*& storageInterfaceObject()
{
    static hal::StorageApiInterface* instance = nullptr;
    return instance;
}

hal::StorageApiInterface* getStorageInterfaceObject()
{
    hal::StorageApiInterface*& instance = storageInterfaceObject();
    if (instance == nullptr) {
        instance = hal::StorageApiExtension<hal::StorageApiVelk>::create();
    }
    return instance;
}

void deleteStorageInterfaceObject()
{
    hal::StorageApiInterface*& instance = storageInterfaceObject();
    delete instance;
    instance = nullptr;
}
