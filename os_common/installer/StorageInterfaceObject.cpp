#include "os_common/installer/StorageInterfaceObject.h"

#include "os_common/hal/storageApiInterface.h"
#include "os_common/installer/EmptyStorageApi.h"

hal::StorageApiInterface*& storageInterfaceObject()
{
    static hal::StorageApiInterface* instance = nullptr;
    return instance;
}

hal::StorageApiInterface* getStorageInterfaceObject()
{
    hal::StorageApiInterface*& instance = storageInterfaceObject();
    if (instance == nullptr) {
        instance = new EmptyStorageApi();
    }
    return instance;
}

void deleteStorageInterfaceObject()
{
    hal::StorageApiInterface*& instance = storageInterfaceObject();
    delete instance;
    instance = nullptr;
}
