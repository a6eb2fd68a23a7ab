#pragma once
// Which operations run on which device type. Each device type has one
// process-wide list of operation instances (DeviceOperationRegistry over its
// schema class), shared by every device of the type. Two fixed tables filled
// once at library start-up tie device-type names to those lists and record
// every registered (device type, operation name) pair; a global list keeps one
// creator per distinct operation name, so an operation registered disabled
// can be enabled later by name. Registration and enabling happen on the
// initialising thread before any device exists; afterwards everything here is
// only read.

#include <cstddef>
#include <string>

#include "velk/core/DeviceOperation.h"
#include "velk/core/List.h"
#include "velk/core/SharedPtr.h"

// Makes new instances of one operation class.
class DeviceOperationCreatorBase {
public:
    virtual ~DeviceOperationCreatorBase();
    virtual Common::shared_ptr<Core::DeviceOperation> Create() = 0;
};

template <class Operation>
class DeviceOperationCreator : public DeviceOperationCreatorBase {
public:
    Common::shared_ptr<Core::DeviceOperation> Create() override {
        return Common::shared_ptr<Core::DeviceOperation>(new Operation());
    }
};

namespace Core {

class OperationRegistry {
public:
    using OperationList = Common::list<Common::shared_ptr<DeviceOperation>>;
    using Iterator = OperationList::iterator;

    virtual Iterator Begin() = 0;
    virtual Iterator End() = 0;
    virtual void AddOperation(Common::shared_ptr<DeviceOperation> operation) = 0;
    virtual ~OperationRegistry();

    // Row of the registry-by-type table holding the type, or -1.
    static int FindRegistry(const std::string& typeName);
    // Adds a row for the type unless it has one. A table that is full or a
    // name longer than 99 characters is refused.
    static void AddRegistry(const std::string& typeName, OperationList* operations);
    // False when the pair is already recorded (or cannot be); else records it.
    static bool AddOperationName(const std::string& typeName, const std::string& operationName);
    // Records the pair and the creator; with enabled, appends a new instance
    // to the type's list. A pair registered before changes nothing.
    static void RegisterOperation(const std::string& typeName, Common::shared_ptr<DeviceOperationCreatorBase> creator,
                                  bool enabled);
    // Appends an instance of a registered, not yet enabled operation to the type's list.
    static void EnableOperation(const std::string& typeName, const std::string& operationName);
    // Number of distinct operation names with a creator.
    static std::size_t GetCreatorCount();
};

}  // namespace Core

// The operation list of one device type, seen through any device of that type.
template <class DeviceClass>
class DeviceOperationRegistry : public Core::OperationRegistry {
public:
    Iterator Begin() override { return Operations().begin(); }
    Iterator End() override { return Operations().end(); }
    void AddOperation(Common::shared_ptr<Core::DeviceOperation> operation) override {
        Operations().push_back(operation);
    }

    // The type's list, created on first use and released at unload.
    static OperationList& Operations() {
        static OperationList operations;
        return operations;
    }
};
