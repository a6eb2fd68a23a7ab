#include "velk/core/Thread.h"

#include "platform/sync.h"
#include "platform/thread.h"

namespace Common::Synchronization {

namespace {

unsigned runThreadable(void* argument)
{
    Threadable* body = static_cast<Threadable*>(argument);
    body->Run();
    body->Finish();
    return 0;
}

}  // namespace

Thread::Thread(Threadable* body) : record_(new Record{nullptr, 0})
{
    unsigned id = 0;
    uintptr_t handle = _beginthreadex(nullptr, 0, &runThreadable, body, 0, &id);
    record_->handle = reinterpret_cast<HANDLE>(handle);
    record_->id = handle != 0 ? id : 0;
}

Thread::~Thread()
{
    Close();
}

void Thread::Join()
{
    if (record_ == nullptr) {
        return;
    }
    if (record_->handle != nullptr) {
        WaitForSingleObject(record_->handle, INFINITE);
    }
    Close();
}

void Thread::Close()
{
    if (record_ == nullptr) {
        return;
    }
    if (record_->handle != nullptr) {
        CloseHandle(record_->handle);
    }
    delete record_;
    record_ = nullptr;
}

unsigned int Thread::GetThreadId() const
{
    return record_ != nullptr ? record_->id : 0;
}

}  // namespace Common::Synchronization
