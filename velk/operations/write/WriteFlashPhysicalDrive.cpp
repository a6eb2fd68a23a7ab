#include "velk/operations/write/WriteFlashPhysicalDrive.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>

#include "velk/commands/FirmwareChunks.h"
#include "velk/commands/FlashATAPhysicalDriveFirmware.h"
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
#include "velk/schema/PhysicalDrive.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

constexpr int kRunMask = 7;
constexpr int kFlashLog = 0x0002;

// How one protocol downloads: its argument and modes, the limits of its
// command fields, and what its capability description offers.
struct Protocol {
    const char* name;
    const char* modeArgument;
    const char* modeType;
    const char* transferArgument;
    uint8_t modes[4];     // as offered
    uint8_t defaultMode;  // 0: none offered as default
    uint8_t wholeMode;    // one command over the whole image; the others go in pieces
    uint32_t blockSize;   // lengths and offsets count in these
    int64_t maxImage;
    uint32_t offeredImage;         // buffer-size maximum offered
    bool wholeOfferedPerTransfer;  // the whole mode offers the single-transfer limit instead

    bool IsSupported(uint8_t mode) const { return std::find(std::begin(modes), std::end(modes), mode) != std::end(modes); }
    bool IsChunked(uint8_t mode) const { return IsSupported(mode) && mode != wholeMode; }
};

const Protocol kAta = {"ATA DOWNLOAD UCODE",
                       ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_SUBCOMMAND,
                       ATTR_VALUE_INSTANCE_TYPE_NUMERIC,
                       ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_TRANSFER_SIZE,
                       {3, 7, kDeferredDownload, kDownloadAndActivate},
                       0,
                       7,
                       FirmwareChunks::kAtaBlockSize,
                       int64_t{FirmwareChunks::kAtaBlockSize} * FirmwareChunks::kMaxAtaBlocks,
                       0x1FE00,
                       false};
const Protocol kWriteBuffer = {"SCSI WRITE BUFFER",
                               ATTR_NAME_SCSI_WRITE_BUFFER_MODE,
                               ATTR_VALUE_INSTANCE_TYPE_STRING,
                               ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE,
                               {5, 7, kDeferredDownload, kDownloadAndActivate},
                               7,
                               5,
                               1,
                               FirmwareChunks::kMaxWriteBufferImage,
                               0xFFFFFFFF,
                               true};

class WriteFlashPhysicalDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override
    {
        return Core::ApplyFilter(Common::shared_ptr<Core::Filter>(new FilterControllerStatus()), device);
    }
};

// The mode class of one protocol: each mode with its transfer-size class
// (chunked modes) and its buffer-size class.
Common::shared_ptr<Core::Capability> ModeClass(const Protocol& protocol, uint32_t transferLimit)
{
    Common::shared_ptr<Core::Capability> node(new CapabilityClass(protocol.modeArgument, protocol.modeType,
                                                                  ATTR_VALUE_CARDINALITY_SINGLE,
                                                                  ATTR_VALUE_ACTION_ABSOLUTE,
                                                                  ATTR_VALUE_INSTANCE_RANGE_CLOSED));
    for (const uint8_t mode : protocol.modes) {
        const bool isDefault = mode == protocol.defaultMode;
        Common::shared_ptr<Core::Capability> instance = ValueInstance(std::to_string(mode), isDefault, isDefault);
        if (protocol.IsChunked(mode)) {
            instance->AddCapability(DefaultedNumberClass(protocol.transferArgument, transferLimit, kDefaultPieceLength));
        }
        const bool perTransfer = protocol.wholeOfferedPerTransfer && mode == protocol.wholeMode;
        instance->AddCapability(BufferSizeClass(perTransfer ? transferLimit : protocol.offeredImage));
        node->AddCapability(instance);
    }
    return node;
}

}  // namespace

WriteFlashPhysicalDrive::WriteFlashPhysicalDrive() : Core::DeviceOperation(kRunMask) {}

WriteFlashPhysicalDrive::~WriteFlashPhysicalDrive() = default;

std::string WriteFlashPhysicalDrive::GetName() const
{
    return OPERATION_WRITE_FLASH_PHYSICAL_DRIVE;
}

int WriteFlashPhysicalDrive::GetKind() const
{
    return KIND_WRITE;
}

Common::shared_ptr<Core::Filter> WriteFlashPhysicalDrive::pFilterImpl() const
{
    return Common::shared_ptr<Core::Filter>(new WriteFlashPhysicalDriveFilter());
}

Common::shared_ptr<Core::Capability> WriteFlashPhysicalDrive::GetCapability(Common::shared_ptr<Core::Device> device)
{
    const uint32_t transferLimit = SingleTransferLimit(device);
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    PublishCapability(*root, BufferAddressClass());
    PublishCapability(*root, ModeClass(kWriteBuffer, transferLimit));
    const std::string interface = device->GetAttributeText(ATTR_NAME_INTERFACE);
    if (interface == ATTR_VALUE_INTERFACE_SATA || interface == ATTR_VALUE_INTERFACE_SATA_SSD) {
        PublishCapability(*root, ModeClass(kAta, transferLimit));
    }
    return root;
}

Core::OperationReturn WriteFlashPhysicalDrive::visit(Schema::PhysicalDrive& drive)
{
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const bool ata = HasArgument(ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_SUBCOMMAND);
    const Protocol& protocol = ata ? kAta : kWriteBuffer;
    const uint8_t mode = HasArgument(protocol.modeArgument) ? Common::StringToUInt8(GetArgument(protocol.modeArgument))
                                                            : kWriteBuffer.defaultMode;
    if (mode != kActivateDeferred && !HasImageArguments(*this, result)) {
        return result;
    }

    const bool supported = protocol.IsSupported(mode);
    GuardedDownload download;
    if (supported) {
        ImageBounds bounds;
        bounds.chunked = protocol.IsChunked(mode);
        bounds.maxSize = protocol.maxImage;
        bounds.blockSize = protocol.blockSize;
        const std::optional<GuardedDownload> guarded =
            GuardedDownloadArguments(*this, bounds, protocol.transferArgument, kDefaultPieceLength, result);
        if (!guarded) {
            return result;
        }
        download = *guarded;
    }

    Common::DebugLogMasked(kFlashLog, "Flash started %s - mode:0x%02X", protocol.name, mode);
    if (!supported) {
        RefuseDownloadMode(result);
    } else {
        const DownloadCommandMaker make = [&](uint8_t step, const unsigned char* bytes,
                                              uint32_t length) -> std::unique_ptr<ScsiCommand> {
            const uint32_t chunk = protocol.IsChunked(step) ? download.pieceLength : length;
            if (ata) {
                return std::make_unique<FlashATAPhysicalDriveFirmware>(step, bytes, length, chunk);
            }
            return std::make_unique<FlashPhysicalDriveFirmware>(step, bytes, length, chunk, 0);
        };
        SendDownload(drive, mode, download.image, protocol.name, make, [](const ScsiCommand&) {}, result);
    }
    FinishDownload(drive, result);
    return result;
}

}  // namespace Operations
