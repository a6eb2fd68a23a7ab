#include "os_common/operating_system/KernelInfo.h"

namespace {
const char* const kSourceFile = "..\\os_common\\operating_system\\kernelInfo";
}

KernelInfo::KernelInfo() : record_(std::make_unique<UnameRecord>()) {}

KernelInfo::~KernelInfo() = default;

std::string KernelInfo::toString() const
{
    return "Name:    " + name_ + "\n" + "Version: " + version_ + "\n" + "Node:    " + node_ + "\n" +
           "Release: " + release_ + "\n" + "Arch:    " + architecture_ + "\n";
}

void KernelInfo::load(UnameInterface* source)
{
    if (source == nullptr) {
        throw NullUnameException(kSourceFile, __LINE__);
    }
    source->uname(record_.get());
    name_ = record_->sysname;
    node_ = record_->nodename;
    release_ = record_->release;
    version_ = record_->version;
    architecture_ = record_->machine;
}
