/*
 * Fills and queries the fixed tables behind OperationRegistry: registryRows ties a type name to
 * its operation list, operationNameRows records each (type, operation name) pair, and a
 * function-local list keeps one creator per name. RegisterOperation records the pair and the
 * creator and may append an instance. EnableOperation later finds the creator by name and appends
 * an instance. A type needs an AddRegistry row before it can receive any instance.
 */
#include "velk/core/OperationRegistry.h"

#include <cstdint>
#include <cstring>

#include "velk/core/DeviceOperation.h"

DeviceOperationCreatorBase::~DeviceOperationCreatorBase() = default;

namespace Core {

namespace {

// Names are stored with their terminator, so a field holds at most 99 characters.
constexpr std::size_t kNameField = 100;
constexpr std::size_t kRegistryRows = 30;
constexpr std::size_t kOperationNameRows = 1000;

struct RegistryRow {
    char typeName[kNameField];
    OperationRegistry::OperationList* operations;
};

struct OperationNameRow {
    char typeName[kNameField];
    char operationName[kNameField];
};

RegistryRow registryRows[kRegistryRows];
std::uint32_t registryCount = 0;

OperationNameRow operationNameRows[kOperationNameRows];
std::uint32_t operationNameCount = 0;

using CreatorList = Common::list<Common::shared_ptr<DeviceOperationCreatorBase>>;

// A function-local static is constructed on its first call, so registrations made during other
// static initialisation find the list ready.
CreatorList& Creators() {
    static CreatorList creators;
    return creators;
}

bool FitsField(const std::string& name) { return name.size() < kNameField; }

void CopyName(char (&field)[kNameField], const std::string& name) {
    // Copies the terminator too; callers check FitsField first, so the copy stays inside the
    // field.
    std::memcpy(field, name.c_str(), name.size() + 1);
}

// Builds an instance only to read its name.
std::string NameOf(DeviceOperationCreatorBase& creator) { return creator.Create()->GetName(); }

}  // namespace

OperationRegistry::~OperationRegistry() = default;

int OperationRegistry::FindRegistry(const std::string& typeName) {
    for (std::uint32_t row = 0; row < registryCount; ++row) {
        if (typeName == registryRows[row].typeName) return static_cast<int>(row);
    }
    return -1;
}

void OperationRegistry::AddRegistry(const std::string& typeName, OperationList* operations) {
    if (FindRegistry(typeName) >= 0) return;
    if (registryCount == kRegistryRows || !FitsField(typeName)) return;
    CopyName(registryRows[registryCount].typeName, typeName);
    registryRows[registryCount].operations = operations;
    ++registryCount;
}

bool OperationRegistry::AddOperationName(const std::string& typeName, const std::string& operationName) {
    for (std::uint32_t row = 0; row < operationNameCount; ++row) {
        if (typeName == operationNameRows[row].typeName && operationName == operationNameRows[row].operationName) {
            return false;
        }
    }
    if (operationNameCount == kOperationNameRows || !FitsField(typeName) || !FitsField(operationName)) return false;
    CopyName(operationNameRows[operationNameCount].typeName, typeName);
    CopyName(operationNameRows[operationNameCount].operationName, operationName);
    ++operationNameCount;
    return true;
}

void OperationRegistry::RegisterOperation(const std::string& typeName,
                                          Common::shared_ptr<DeviceOperationCreatorBase> creator, bool enabled) {
    const std::string name = NameOf(*creator);
    if (!AddOperationName(typeName, name)) return;

    CreatorList& creators = Creators();
    bool known = false;
    // Each stored creator is asked for its name by building an instance. The first creator with a
    // given name is kept, so a later creator for a known name is dropped while its pair is still
    // recorded.
    for (CreatorList::iterator it = creators.begin(); it != creators.end() && !known; ++it) {
        known = NameOf(**it) == name;
    }
    if (!known) creators.push_back(creator);

    if (!enabled) return;
    const int row = FindRegistry(typeName);
    // A type with no registry row or a null list gets no instance, though its pair and creator
    // stay recorded.
    if (row < 0 || registryRows[row].operations == nullptr) return;
    registryRows[row].operations->push_back(creator->Create());
}

void OperationRegistry::EnableOperation(const std::string& typeName, const std::string& operationName) {
    bool registered = false;
    // Only pairs already recorded by RegisterOperation may be enabled.
    for (std::uint32_t row = 0; row < operationNameCount && !registered; ++row) {
        registered = operationName == operationNameRows[row].operationName && typeName == operationNameRows[row].typeName;
    }
    if (!registered) return;

    const int row = FindRegistry(typeName);
    if (row < 0 || registryRows[row].operations == nullptr) return;
    OperationList& operations = *registryRows[row].operations;
    // An instance with the name already in the list ends the call, so this path adds each name at
    // most once.
    for (Iterator it = operations.begin(); it != operations.end(); ++it) {
        if ((*it)->GetName() == operationName) return;
    }

    CreatorList& creators = Creators();
    for (CreatorList::iterator it = creators.begin(); it != creators.end(); ++it) {
        // Every creator visited builds an instance to compare names; the instance that matches is
        // the one appended.
        Common::shared_ptr<DeviceOperation> instance = (*it)->Create();
        if (instance->GetName() == operationName) {
            operations.push_back(instance);
            return;
        }
    }
}

// Counted by walking the creator list.
std::size_t OperationRegistry::GetCreatorCount() { return Creators().size(); }

}  // namespace Core
