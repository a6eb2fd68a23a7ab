#include "os_common/threads/AbandonedObjects.h"

#include <vector>

#include "os_dep_windows/synchronization/CommonMutex.h"

namespace {

struct AbandonedList {
    CommonMutex mutex;
    std::vector<Ostrel::NonCopyable*> objects;
};

// Never destroyed, so the objects stay reachable until the process ends.
AbandonedList& abandonedList()
{
    static AbandonedList* list = new AbandonedList;
    return *list;
}

} // namespace

void abandonObject(Ostrel::NonCopyable* object)
{
    if (object == nullptr) {
        return;
    }
    AbandonedList& list = abandonedList();
    list.mutex.lock();
    try {
        list.objects.push_back(object);
    } catch (...) {
        list.mutex.unlock();
        throw;
    }
    list.mutex.unlock();
}
