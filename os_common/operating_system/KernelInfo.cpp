/*
 * Fills KernelInfo's five texts from an uname source: load has the source write into the owned
 * record, then copies each field with a bound.
 */
#include "os_common/operating_system/KernelInfo.h"

#include <cstring>

namespace {

const char* const kSourceFile = "..\\os_common\\operating_system\\kernelInfo";

// A field's text: at most 39 characters, even when a source left its last
// byte unterminated.
std::string fieldText(const char* field)
{
    return std::string(field, strnlen(field, UnameRecord::fieldSize - 1));
}

} // namespace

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
    // A false result does not stop the copy: fields the source left alone keep earlier text, empty
    // on the first load because make_unique zero-fills the record.
    source->uname(record_.get());
    name_ = fieldText(record_->sysname);
    node_ = fieldText(record_->nodename);
    release_ = fieldText(record_->release);
    version_ = fieldText(record_->version);
    architecture_ = fieldText(record_->machine);
}
