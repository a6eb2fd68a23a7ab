#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "os_common/generic/UniqueInterface.h"

namespace hal {

class StorageApiInterface;
class DeviceBase;

// An ordered set of device nodes by id text, at most one node per id; it
// never owns its nodes.
using DeviceSet = std::set<DeviceBase*, UniqueInterface::compare_ptr>;

// Device type codes, from a node's AttrType attribute.
enum DeviceType : int32_t {
    DeviceTypeUnknown = 0,
    DeviceTypeExpander = 1,
    DeviceTypeSep = 2,
    DeviceTypeEnclosure = 3,
    DeviceTypePhysicalDrive = 4,
    DeviceTypePhysicalDrive4kn = 5,
    DeviceTypeDriveCage = 6,
    DeviceTypeGenericHba = 7,
    DeviceTypeCsmiHba = 8,
    DeviceTypeNvmeHba = 9,
    DeviceTypeArrayController = 10,
    DeviceTypeNonKorvexDrive = 11,
    DeviceTypeArray = 12,
    DeviceTypeLogicalDrive = 13,
    DeviceTypeMirrorGroup = 14,
    DeviceTypeParityGroup = 15,
    DeviceTypePort = 16,
};

// One node of the component's device tree: it mirrors one device of the
// storage library as the storage interface presents it. Every attribute is
// read on demand through the interface; the node holds its id, its links
// and its host (the controller or host bus adapter that serves it).
// A tree is owned by whoever owns its root and is deleted only from there.
class DeviceBase : public UniqueInterface {
public:
#define HAL_DEVICE_EXCEPTION(Name, Text)                                                                           \
    class Name : public RuntimeExceptionBase {                                                                     \
    public:                                                                                                        \
        Name(std::string file, int32_t line) : RuntimeExceptionBase(Text, std::move(file), line) {}                \
    };
    HAL_DEVICE_EXCEPTION(UseOfNullInterfaceException, "Tried to get attribute from null HW interface")
    HAL_DEVICE_EXCEPTION(InvalidNullPointerException, "Invalid null pointer to device node")
    HAL_DEVICE_EXCEPTION(RecursiveParentChildException, "Device added as a child of itself")
    HAL_DEVICE_EXCEPTION(DuplicateChildException, "Trying to add duplicate child device")
    HAL_DEVICE_EXCEPTION(NonRootTreeDeleteException, "Invalid destruction of device tree from non-root node")
#undef HAL_DEVICE_EXCEPTION

    // Selects devices whose attributes match every matcher.
    class DeviceFinder {
    public:
        class InvalidFinderAttributeNameException : public RuntimeExceptionBase {
        public:
            InvalidFinderAttributeNameException(std::string file, int32_t line)
                : RuntimeExceptionBase("Invalid search parameter for attribute name", std::move(file), line)
            {
            }
        };
        class EmptyMatcherListException : public RuntimeExceptionBase {
        public:
            EmptyMatcherListException(std::string file, int32_t line)
                : RuntimeExceptionBase("Searching without any matchers", std::move(file), line)
            {
            }
        };
        class DuplicateMatcherException : public RuntimeExceptionBase {
        public:
            explicit DuplicateMatcherException(std::string file)
                : RuntimeExceptionBase("Tried to add matcher already registered with finder", std::move(file), 40)
            {
            }
        };

        // One condition: the device's value of an attribute equals the
        // expected value, exactly or regardless of letter case.
        struct AttributeMatcher {
            std::string attribute;
            std::string value;
            bool exact;

            bool matchAttribute(const DeviceBase& device) const;
        };

        DeviceFinder() = default;
        virtual ~DeviceFinder() = default;

        virtual bool matches(const DeviceBase& device) const;
        // Throws DuplicateMatcherException for an attribute already matched.
        virtual void addMatcher(const std::string& attribute, const std::string& value, bool exact);
        // Replaces the value and exact flag of an existing matcher, or appends one.
        virtual void setMatcher(const std::string& attribute, const std::string& value, bool exact);
        // A new matcher is exact; an existing one keeps its exact flag.
        virtual void setMatcher(const std::string& attribute, const std::string& value);
        virtual DeviceSet find(DeviceBase* start) const;
        // Adds the device when it matches, then its children, depth first.
        virtual void collect(DeviceBase* device, DeviceSet& found) const;
        virtual void clearMatchers();

        const std::vector<AttributeMatcher>& getMatchers() const { return matchers; }

    protected:
        AttributeMatcher* findMatcher(const std::string& attribute);
        void requireAttributeName(const std::string& attribute, int32_t line) const;

        std::vector<AttributeMatcher> matchers;
    };

    // The all-matchers finder under the name that says so.
    class AndDeviceFinder : public DeviceFinder {
    };

    // Matches when any matcher matches; several matchers may name one attribute.
    class OrDeviceFinder : public DeviceFinder {
    public:
        bool matches(const DeviceBase& device) const override;
        void addMatcher(const std::string& attribute, const std::string& value, bool exact) override;
    };

    // The host rule is applied at once: host bus adapters and array
    // controllers are their own host.
    DeviceBase(std::string id, StorageApiInterface* hwInterface);
    ~DeviceBase() override;

    DeviceBase(const DeviceBase&) = delete;
    DeviceBase& operator=(const DeviceBase&) = delete;

    std::string getId() const override { return id; }
    // One-line description for log and summary lines.
    virtual std::string getDisplayName() const;
    // Multi-line description.
    virtual std::string print() const;
    virtual DeviceSet findAll(std::vector<const DeviceFinder*> finders);
    virtual DeviceSet find(const DeviceFinder& finder);

    StorageApiInterface* getInterface() const { return hwInterface; }

    // Attribute reads through the interface; without one they throw
    // UseOfNullInterfaceException.
    std::string getAttribute(const std::string& identifier) const;
    std::string getAttributeByName(const std::string& identifier) const;
    std::string getAttributeByName(const char* identifier) const;
    // The attribute read as a decimal integer; 0 when it does not begin with one.
    int32_t getAttributeAsInt(const std::string& identifier) const;

    int32_t getDeviceType() const;
    bool isDeviceType(int32_t type) const { return getDeviceType() == type; }
    bool isHostType() const { return isHostTypeCode(getDeviceType()); }
    static bool isHostTypeCode(int32_t type) { return type >= DeviceTypeGenericHba && type <= DeviceTypeArrayController; }
    static bool isDriveTypeCode(int32_t type)
    {
        return type == DeviceTypePhysicalDrive || type == DeviceTypePhysicalDrive4kn ||
               type == DeviceTypeNonKorvexDrive;
    }

    std::string getFirmwareVersion() const;
    std::string getModel() const;
    std::string getProductId() const;
    std::string getCpldRevision() const;

    // Links a child: it takes this node as parent and host by the host rule.
    DeviceBase* addChild(DeviceBase* node);
    // Links an associate: it takes this node as parent only when it has none.
    DeviceBase* addAssociate(DeviceBase* node);
    DeviceSet getChildren() const { return children; }
    DeviceSet getAssociates() const { return associates; }
    // Nodes reached through children, this node included.
    uint32_t countSubtree() const;
    // Adds every node reachable through associates and children, this node excluded.
    void collectSubtree(DeviceSet& nodes) const;
    std::string getPath() const;
    // Root only: unlinks every node of the tree; the caller owns them after.
    DeviceSet disassociateTree();
    // Root only: deletes every node below the root.
    void deleteTree();

    void refreshSubtree();
    void refreshAndReenumerate();

    // Replaces the output with the printout of the tree below this node.
    void printTree(std::string& output) const;
    // Replaces every byte that is neither white space nor printable by
    // "<" its signed value ">".
    static void escapeNonPrintable(std::string& text);

    // Device status checks; the forms with a reason overwrite it.
    bool checkStatus(std::string& reason) const;
    bool isStatusOk() const;
    bool checkHostStatus(std::string& reason) const;
    bool isHostStatusOk() const;
    bool checkAssociatesStatus(std::string& reason) const;
    bool areAssociatesOk() const;
    bool checkAssociatedSubtreeStatus(std::string& reason) const;
    bool isAssociatedSubtreeOk() const;
    bool checkAncestorsStatus(std::string& reason) const;
    bool areAncestorsOk() const;
    bool checkSepZoning(std::string& reason) const;
    bool isSepZoningOk() const;
    bool isMakerBranded() const;
    // An array controller's status, with its state and cache lines when unhealthy.
    std::string getControllerStatusText() const;

    // The node above; null for the root and unlinked nodes.
    DeviceBase* parent = nullptr;
    // The controller or host bus adapter that serves this device, or null.
    DeviceBase* host = nullptr;

protected:
    std::string id;
    StorageApiInterface* hwInterface;
    DeviceSet children;
    DeviceSet associates;

private:
    void applyHostRule(DeviceBase* linkedUnder);
    void printNode(std::string& output, std::string& indent) const;
    std::string typeBlock(int32_t type) const;
    std::string driveBlock() const;
    std::string driveLocation() const;
};

// Product names of enclosures whose processors must not be flashed while a
// controller above them has zoning enabled.
extern const std::vector<std::string> zoningRestrictedSepProducts;

} // namespace hal
