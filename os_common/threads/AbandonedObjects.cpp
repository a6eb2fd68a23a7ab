#include "os_common/threads/AbandonedObjects.h"

#include <vector>

#include "os_dep_windows/synchronization/CommonMutex.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#include <sanitizer/lsan_interface.h>
#define OSTREL_LEAK_CHECKED 1
#endif
#endif

namespace {

struct AbandonedList {
    CommonMutex mutex;
    std::vector<Ostrel::NonCopyable*> objects;
};

// Never destroyed, so the objects stay reachable until the process ends. The
// leak check at the exit takes the list and what it holds as deliberately
// kept, also once the library that made them is unloaded; nothing else.
AbandonedList& abandonedList()
{
    static AbandonedList* list = [] {
        auto* made = new AbandonedList;
#ifdef OSTREL_LEAK_CHECKED
        __lsan_ignore_object(made);
#endif
        return made;
    }();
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
