#include "velk/operations/write/WriteFlashTapeDrive.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>

#include "velk/commands/FirmwareChunks.h"
#include "velk/commands/FlashPhysicalDriveFirmware.h"
#include "velk/core/AttributeConstants.h"
#include "velk/core/Conversions.h"
#include "velk/core/DebugLog.h"
#include "velk/core/Filter.h"
#include "velk/operations/OperationConstants.h"
#include "velk/operations/write/CapabilityNodes.h"
#include "velk/operations/write/DownloadCapabilityNodes.h"
#include "velk/operations/write/DriveDownloadSteps.h"
#include "velk/operations/write/FilterControllerStatus.h"
#include "velk/operations/write/ImageArgumentGuards.h"
#include "velk/operations/write/SingleTransferLimit.h"
#include "velk/schema/SchemaAttributes.h"
#include "velk/schema/TapeDrive.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;
constexpr int kFlashLog = 0x0002;
constexpr uint8_t kDefaultMode = 7;
constexpr const char* kProtocol = "SCSI WRITE BUFFER";
// The modes as offered; 4 and 5 send the whole image in one command.
constexpr uint8_t kModes[] = {4, 5, 6, 7, kDeferredDownload, kDownloadAndActivate};
// The default piece length offered, smaller than a run's own default.
constexpr uint32_t kOfferedPieceLength = 4096;
constexpr uint32_t kMaxBufferId = 0xFF;
constexpr uint32_t kAnyImage = 0xFFFFFFFF;

bool IsSupported(uint8_t mode)
{
    return std::find(std::begin(kModes), std::end(kModes), mode) != std::end(kModes);
}

bool IsChunked(uint8_t mode)
{
    return IsSupported(mode) && mode != 4 && mode != 5;
}

class WriteFlashTapeDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        return Core::ApplyFilter(Common::shared_ptr<Core::Filter>(new FilterControllerStatus()), device);
    }
};

void LogStatuses(const ScsiCommand& command)
{
    Common::DebugLogMasked(kFlashLog,
                           "\nLowLevelStatus...%d\nCommandStatus....0x%X\nScsiStatus.......0x%02X\nSenseKey.........0x%02X"
                           "\nASC..............0x%02X\nASCQ.............0x%02X\n",
                           command.GetLowLevelStatus(), command.GetCommandStatus(), command.GetScsiStatus(),
                           command.GetSenseKey(), command.GetASC(), command.GetASCQ());
}

}  // namespace

WriteFlashTapeDrive::WriteFlashTapeDrive() : Core::DeviceOperation(kRunMask) {}

WriteFlashTapeDrive::~WriteFlashTapeDrive() = default;

std::string WriteFlashTapeDrive::GetName() const
{
    return OPERATION_WRITE_FLASH_TAPE_DRIVE;
}

int WriteFlashTapeDrive::GetKind() const
{
    return KIND_WRITE;
}

Common::shared_ptr<Core::Filter> WriteFlashTapeDrive::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new WriteFlashTapeDriveFilter());
}

Common::shared_ptr<Core::Capability> WriteFlashTapeDrive::GetCapability(Common::shared_ptr<Core::Device> device)
{
    const uint32_t transferLimit = SingleTransferLimit(device);
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    PublishCapability(*root, DefaultedNumberClass(ATTR_NAME_SCSI_WRITE_BUFFER_ID, kMaxBufferId, 0));

    Common::shared_ptr<Core::Capability> modes = SingleTextClass(ATTR_NAME_SCSI_WRITE_BUFFER_MODE);
    const Common::shared_ptr<Core::Capability> address = BufferAddressClass();
    for (const uint8_t mode : kModes) {
        Common::shared_ptr<Core::Capability> instance = ValueInstance(std::to_string(mode), false, false);
        if (IsChunked(mode)) {
            instance->AddCapability(
                DefaultedNumberClass(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, transferLimit, kOfferedPieceLength));
        }
        instance->AddCapability(address);
        instance->AddCapability(BufferSizeClass(IsChunked(mode) ? kAnyImage : transferLimit));
        modes->AddCapability(instance);
    }
    PublishCapability(*root, modes);
    return root;
}

Core::OperationReturn WriteFlashTapeDrive::visit(Schema::TapeDrive& tape)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const uint8_t mode = HasArgument(ATTR_NAME_SCSI_WRITE_BUFFER_MODE)
                             ? Common::StringToUInt8(GetArgument(ATTR_NAME_SCSI_WRITE_BUFFER_MODE))
                             : kDefaultMode;
    const uint8_t bufferId = Common::StringToUInt8(GetArgument(ATTR_NAME_SCSI_WRITE_BUFFER_ID));
    if (mode != kActivateDeferred && !HasImageArguments(*this, result)) {
        return result;
    }

    GuardedDownload download;
    if (IsSupported(mode)) {
        ImageBounds bounds;
        bounds.chunked = IsChunked(mode);
        bounds.maxSize = FirmwareChunks::kMaxWriteBufferImage;
        const std::optional<GuardedDownload> guarded =
            GuardedDownloadArguments(*this, bounds, ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, kDefaultPieceLength, result);
        if (!guarded) {
            return result;
        }
        download = *guarded;
    }

    Common::DebugLogMasked(kFlashLog, "Flash started %s - mode:0x%02X id:0x%02X", kProtocol, mode, bufferId);
    if (!IsSupported(mode)) {
        RefuseDownloadMode(result);
    } else {
        const DownloadCommandMaker make = [&](uint8_t step, const unsigned char* bytes,
                                              uint32_t length) -> std::unique_ptr<ScsiCommand> {
            return std::make_unique<FlashPhysicalDriveFirmware>(step, bytes, length,
                                                                IsChunked(step) ? download.pieceLength : length, bufferId);
        };
        SendDownload(tape, mode, download.image, kProtocol, make, LogStatuses, result);
    }
    FinishDownload(tape, result);
    return result;
}

}  // namespace Operations
