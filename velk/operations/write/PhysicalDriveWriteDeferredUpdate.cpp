#include "velk/operations/write/PhysicalDriveWriteDeferredUpdate.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "velk/commands/ControllerCommandTemplates.h"
#include "velk/commands/ControllerFlashTraits.h"
#include "velk/commands/SendCommandAndPublishStatus.h"
#include "velk/core/AttributeConstants.h"
#include "velk/core/Conversions.h"
#include "velk/core/DebugLog.h"
#include "velk/core/DeviceAssociation.h"
#include "velk/operations/ArgumentStatus.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/write/CapabilityNodes.h"
#include "velk/operations/write/DownloadCapabilityNodes.h"
#include "velk/operations/write/DriveArrayController.h"
#include "velk/operations/write/ImageArgumentGuards.h"
#include "velk/operations/write/PhysicalDrivePyrel.h"
#include "velk/operations/write/SenseDeferredUpdate.h"
#include "velk/schema/AssociationNames.h"
#include "velk/schema/ControllerAttributes.h"
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;
constexpr int kProgressLog = 2;
constexpr int kDetailLog = 0x1FFF;
constexpr std::size_t kDumpPiece = 2046;
constexpr uint32_t kPaddingUnit = 512;

constexpr uint8_t kDefaultMode = 7;
constexpr uint8_t kRefusedMode = 239;  // a download then an activation: no WRITE BUFFER mode of its own
constexpr int32_t kDefaultTransferSize = 32768;
constexpr uint32_t kMaxTransferSize = 0x20000;
constexpr uint32_t kMaxSingleImage = 0xFFFFFF;
constexpr uint32_t kMaxImage = 0xFFFFFFFF;
constexpr uint32_t kPendingStatus = 2;

// The drive's number in the controller's commands; an absent one is 0.
uint16_t DriveNumber(Schema::PhysicalDrive& drive)
{
    unsigned short number = 0;
    Common::StringToUInt16(number, drive.GetAttributeText(ATTR_NAME_DEVICE_NUMBER));
    return number;
}

uint32_t PieceCount(std::size_t scriptSize)
{
    return static_cast<uint32_t>((scriptSize + PhysicalDriveWriteDeferredUpdate::kPieceSize - 1) /
                                 PhysicalDriveWriteDeferredUpdate::kPieceSize);
}

std::string AttributeOr(const Core::Device& device, const char* name, const char* absent)
{
    return device.HasAttribute(name) ? device.GetAttributeText(name) : std::string(absent);
}

// The first port the drive is attached to; empty when it has none.
Common::shared_ptr<Core::Device> DrivePort(Core::Device& drive)
{
    const Common::shared_ptr<Core::DeviceAssociation> ports = drive.GetAssociation(ASSOCIATION_PORT_DEVICE);
    if (!ports || ports->BeginDevices() == ports->EndDevices()) {
        return {};
    }
    return *ports->BeginDevices();
}

// A drive that the controller or its port runs without RAID, or that is
// about to be.
bool RunsWithoutRaid(Core::Device& drive)
{
    const std::string type = drive.GetAttributeText(ATTR_NAME_DRIVE_TYPE);
    const Common::shared_ptr<Core::Device> controller = DriveArrayController(drive.GetSharedThis());
    const std::string controllerMode =
        controller ? AttributeOr(*controller, ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_UNKNOWN)
                   : ATTR_VALUE_CONTROLLER_MODE_UNKNOWN;
    const std::string pendingControllerMode =
        controller ? AttributeOr(*controller, ATTR_NAME_PENDING_CONTROLLER_MODE,
                                 ATTR_VALUE_PENDING_CONTROLLER_MODE_UNKNOWN)
                   : ATTR_VALUE_PENDING_CONTROLLER_MODE_UNKNOWN;
    const Common::shared_ptr<Core::Device> port = DrivePort(drive);
    const std::string portMode =
        port ? AttributeOr(*port, ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_UNKNOWN) : ATTR_VALUE_PORT_MODE_UNKNOWN;
    const std::string pendingPortMode = port ? AttributeOr(*port, ATTR_NAME_PENDING_PORT_MODE,
                                                           ATTR_VALUE_PENDING_PORT_MODE_UNKNOWN)
                                             : ATTR_VALUE_PENDING_PORT_MODE_UNKNOWN;
    if (type == ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID || type == ATTR_VALUE_DRIVE_TYPE_HBA_MODE ||
        type == ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING || controllerMode == ATTR_VALUE_CONTROLLER_MODE_HBA ||
        pendingControllerMode == ATTR_VALUE_PENDING_CONTROLLER_MODE_HBA || portMode == ATTR_VALUE_PORT_MODE_HBA ||
        pendingPortMode == ATTR_VALUE_PENDING_PORT_MODE_HBA) {
        return true;
    }
    return type == ATTR_VALUE_DRIVE_TYPE_UNASSIGNED &&
           (portMode == ATTR_VALUE_PORT_MODE_MIXED || pendingPortMode == ATTR_VALUE_PENDING_PORT_MODE_MIXED);
}

void LogDump(const std::string& dump)
{
    for (std::size_t at = 0; at < dump.size(); at += kDumpPiece) {
        Common::DebugLogMasked(kDetailLog, "\n%s", dump.substr(at, kDumpPiece).c_str());
    }
}

}  // namespace

PhysicalDriveWriteDeferredUpdate::PhysicalDriveWriteDeferredUpdate() : Core::DeviceOperation(kRunMask) {}

PhysicalDriveWriteDeferredUpdate::~PhysicalDriveWriteDeferredUpdate() = default;

std::string PhysicalDriveWriteDeferredUpdate::GetName() const
{
    return OPERATION_PHYSICAL_DRIVE_WRITE_DEFERRED_UPDATE;
}

int PhysicalDriveWriteDeferredUpdate::GetKind() const
{
    return KIND_WRITE;
}

Common::shared_ptr<Core::Filter> PhysicalDriveWriteDeferredUpdate::pFilterImpl() const
{
    // The deferred-update rules of the status sense, then the drive's type
    // and the modes of its controller and port.
    class SenseDeferredUpdateFilter : public Core::Filter {
    public:
        Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
        {
            Core::FilterReturn result = Operations::SenseDeferredUpdateFilter().Apply(device);
            if (!result.available) {
                return result;
            }
            if (!device->HasAttribute(ATTR_NAME_DRIVE_TYPE)) {
                result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_TYPE_UNAVAILABLE);
            } else if (RunsWithoutRaid(*device)) {
                result.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_TYPE_HBA);
            }
            return result;
        }
    };
    return Common::shared_ptr<Core::Filter>(new SenseDeferredUpdateFilter());
}

Common::shared_ptr<Core::Capability> PhysicalDriveWriteDeferredUpdate::GetTransferSizeCapability()
{
    return DefaultedNumberClass(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, kMaxTransferSize, kDefaultTransferSize);
}

Common::shared_ptr<Core::Capability> PhysicalDriveWriteDeferredUpdate::GetCapability(Common::shared_ptr<Core::Device>)
{
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    root->AddCapability(OpenClass(ATTR_NAME_BUFFER_ADDRESS, ATTR_VALUE_INSTANCE_TYPE_NUMERIC));
    Common::shared_ptr<Core::Capability> modes = SingleTextClass(ATTR_NAME_SCSI_WRITE_BUFFER_MODE);
    for (const uint8_t mode : {5, 7, 14, 239}) {
        const bool isDefault = mode == kDefaultMode;
        Common::shared_ptr<Core::Capability> instance(
            new CapabilityInstance(Core::AttributeValue(mode), isDefault, isDefault));
        if (mode != 5) {
            instance->AddCapability(GetTransferSizeCapability());
        }
        instance->AddCapability(BufferSizeClass(mode == 5 ? kMaxSingleImage : kMaxImage));
        modes->AddCapability(instance);
    }
    root->AddCapability(modes);
    return root;
}

Core::OperationReturn PhysicalDriveWriteDeferredUpdate::visit(Schema::PhysicalDrive& drive)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (HasImageArguments(*this, result)) {
        Run(drive, result);
    }
    Common::DebugLogMasked(kProgressLog, result.IsSuccess() ? "Flash succeeded" : "Flash failed");
    return result;
}

void PhysicalDriveWriteDeferredUpdate::Run(Schema::PhysicalDrive& drive, Core::OperationReturn& result)
{
    const uint8_t mode = HasArgument(ATTR_NAME_SCSI_WRITE_BUFFER_MODE)
                             ? Common::StringToUInt8(GetArgument(ATTR_NAME_SCSI_WRITE_BUFFER_MODE))
                             : kDefaultMode;
    if (mode == kRefusedMode) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_WRITE_BUFFER_MODE, &result);
        return;
    }
    // No script of an image this large fits the pieces.
    const std::optional<MemoryImage> image =
        GuardedImage(*this, ImageBounds{false, int64_t{kMaxPieces} * kPieceSize, 1}, result);
    if (!image) {
        return;
    }
    uint32_t chunkSize = kDefaultTransferSize;
    if (!Pyrel::TakesWholeImage(mode)) {
        const std::optional<uint32_t> transferSize =
            GuardedTransferSize(*this, ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, kDefaultTransferSize, 1, result);
        if (!transferSize) {
            return;
        }
        chunkSize = *transferSize;
    }
    PhysicalDrivePyrel script;
    script.Build(drive.GetSharedThis(), image->bytes, static_cast<uint32_t>(image->size), mode, false, chunkSize);
    if (PieceCount(script.GetScriptSize()) > kMaxPieces) {
        PublishArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE, &result);
        return;
    }
    Common::DebugLogMasked(kProgressLog, "Flash Started Pyrel Deferred");
    result = TransferScript(drive, script);
    if (!result.IsSuccess()) {
        LogDump(script.Dump());
        return;
    }
    result = QueueUpdate(drive);
}

Core::OperationReturn PhysicalDriveWriteDeferredUpdate::TransferScript(Schema::PhysicalDrive& drive,
                                                                       const Pyrel& script)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const uint16_t number = DriveNumber(drive);
    const std::size_t size = script.GetScriptSize();
    const std::size_t padded = (size + kPaddingUnit - 1) / kPaddingUnit * kPaddingUnit;
    const uint32_t pieces = PieceCount(size);
    Common::DebugLogMasked(kDetailLog, "size:%d padded:%d chunksize:%d chunks:%d\n", static_cast<int>(size),
                           static_cast<int>(padded), static_cast<int>(kPieceSize), static_cast<int>(pieces));
    std::vector<uint8_t> block(kPieceSize);
    for (uint32_t index = 1; index <= pieces && result.IsSuccess(); ++index) {
        const std::size_t start = std::size_t{index - 1} * kPieceSize;
        const std::size_t length = std::min<std::size_t>(size - start, kPieceSize);
        std::fill(std::copy_n(script.GetScriptData() + start, length, block.begin()), block.end(), 0);
        const uint32_t selector = PhysicalDriveSelector(number) | (pieces & 0xFF) << 16 | (index & 0xFF) << 8;
        SetControllerCommand<WriteDeferredUpdateTrait> piece(
            Common::copy_ptr<WriteDeferredUpdateTrait::Record>::FromBytes(block.data(), block.size()), selector,
            PhysicalDriveIndexHigh(number));
        SendCommandAndPublishStatus(piece, drive, result);
        Common::DebugLogMasked(kDetailLog,
                               result.IsSuccess() ? "Pyrel segment %d/%d transferred"
                                                  : "Pyrel segment %d/%d transfer FAILED",
                               static_cast<int>(index), static_cast<int>(pieces));
    }
    return result;
}

Core::OperationReturn PhysicalDriveWriteDeferredUpdate::QueueUpdate(Schema::PhysicalDrive& drive)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Common::DebugLogMasked(kProgressLog, "Queuing update on next reboot");
    const std::array<uint8_t, 4> status = {kPendingStatus, 0, 0, 0};
    SetPhysicalDriveCommand<SetDeferredUpdateStatusTrait, 0> queue(
        DriveNumber(drive),
        Common::copy_ptr<SetDeferredUpdateStatusTrait::Record>::FromBytes(status.data(), status.size()));
    SendCommandAndPublishStatus(queue, drive, result);
    return result;
}

}  // namespace Operations
