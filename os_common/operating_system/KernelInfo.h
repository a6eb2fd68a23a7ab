#pragma once

#include <memory>
#include <string>

#include "os_common/exception_handling/NonCopyable.h"
#include "os_common/exception_handling/PrintableInterface.h"
#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/operating_system/UnameInterface.h"

// The operating system in five texts (name, version, node, release,
// architecture), filled from an uname source.
class KernelInfo : public PrintableInterface, public Ostrel::NonCopyable {
public:
    class NullUnameException : public RuntimeExceptionBase {
    public:
        NullUnameException(const std::string& file, int32_t line)
            : RuntimeExceptionBase("Pointer to uname interface null", file, line) {}
    };

    KernelInfo();
    ~KernelInfo() override;

    // Five lines: "Name:    ", "Version: ", "Node:    ", "Release: ", "Arch:    ".
    std::string toString() const override;
    // Fills the record through the source (fields it does not fill keep their
    // contents) and copies the five texts. Throws NullUnameException for null.
    virtual void load(UnameInterface* source);

    std::string getName() const { return name_; }
    std::string getNode() const { return node_; }
    std::string getRelease() const { return release_; }
    std::string getVersion() const { return version_; }
    std::string getArchitecture() const { return architecture_; }

private:
    std::string name_;
    std::string node_;
    std::string release_;
    std::string version_;
    std::string architecture_;
    std::unique_ptr<UnameRecord> record_;
};
