/*
 * Represents the root of a device tree, named "MR:" plus the value of a process-wide counter taken
 * at construction. That name serves as its id, its unique-id attribute and its sameness key. The
 * root also publishes its type and the library version text. It hands out its own pointer self_ in
 * place of the inherited shared pointer.
 */
#include "velk/schema/ModRoot.h"

#include <cstdint>

#include "velk/core/AttributeConstants.h"
#include "velk/core/Conversions.h"
#include "velk/core/Library.h"
#include "velk/schema/AcceptOperation.h"
#include "velk/schema/Visitors.h"

namespace Schema {

namespace {

using Attribute = Common::pair<std::string, Core::AttributeValue>;

// Advanced once for each root constructed, and never for a copy.
std::uint32_t nextRootNumber = 0;

std::string LibraryVersionText() {
    // Four version numbers joined by dots, then a space and the build date text.
    return Common::ByteToString(Core::GetLibraryVersionMajor()) + "." +
           Common::ByteToString(Core::GetLibraryVersionMinor()) + "." +
           Common::ByteToString(Core::GetLibraryVersionRevision()) + "." +
           Common::ByteToString(Core::GetLibraryVersionBuild()) + " " + Core::GetLibraryBuildDate();
}

}  // namespace

// The first root built gets "MR:0" and the next gets "MR:1"; self_ is built from this and 0.
ModRoot::ModRoot() : rootText_("MR:" + std::to_string(nextRootNumber++)), self_(this, 0) {
    AddAttribute(Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_MOD_ROOT));
    AddAttribute(Attribute(ATTR_NAME_UNIQUE_ID, rootText_));
    AddAttribute(Attribute(ATTR_NAME_VELKMOD_VERSION, LibraryVersionText()));
}

ModRoot::ModRoot(const ModRoot& other)
    : CloneableInherit(other), DeviceOperationRegistry<ModRoot>(other), rootText_(other.rootText_), self_(this, 0) {}

ModRoot::~ModRoot() = default;

bool ModRoot::IsSameDevice(Common::shared_ptr<Core::Device> other) {
    const ModRoot* root = dynamic_cast<const ModRoot*>(other.get());
    return root != nullptr && root->rootText_ == rootText_;
}

Common::shared_ptr<Core::Device> ModRoot::GetSharedThis() { return self_; }

std::string ModRoot::BuildUniqueId() { return rootText_; }

// The clone is reached through its own self_, not through the caller's.
Common::shared_ptr<Core::Device> ModRoot::Clone() { return (new ModRoot(*this))->GetSharedThis(); }

Core::OperationReturn ModRoot::AcceptOperation(Core::VisitorDevice& operation) {
    return DispatchToVisitor<VisitorModRoot>(*this, operation);
}

}  // namespace Schema
