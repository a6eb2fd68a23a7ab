#pragma once
// Requests to a miniport driver (IOCTL_SCSI_MINIPORT): the SRB_IO_CONTROL
// header at the start of the buffer names the driver by its signature, the
// payload after it is the driver's own.

#include "velk/system/NodeHandle.h"
#include "velk/system/RequestBuffer.h"

#include <cstdint>

namespace Core::SysMod {

constexpr std::size_t MiniportHeaderSize = 28;
constexpr std::size_t MiniportReturnCodeOffset = 20;

// Fills the header: its own length, the signature (at most 8 characters,
// padded with zero bytes), time-out, control code, a zero return code and
// the payload length (the buffer's size minus the header).
void FillMiniportHeader(RequestBuffer& buffer, const char* signature, uint32_t timeout, uint32_t controlCode);
// The same with a payload length of the driver's own.
void FillMiniportHeader(RequestBuffer& buffer, const char* signature, uint32_t timeout, uint32_t controlCode,
                        uint32_t length);

// Sends the whole buffer as input and output of IOCTL_SCSI_MINIPORT through
// the retrying wrapper.
bool SendMiniportRequest(const NodeHandle& node, RequestBuffer& buffer, uint32_t& lowLevelStatus);
// The same with an input shorter than the buffer; `bytesReturned`, when
// given, receives how many bytes of the buffer the driver returned.
bool SendMiniportRequest(const NodeHandle& node, RequestBuffer& buffer, uint32_t inputSize,
                         uint32_t& lowLevelStatus, uint32_t* bytesReturned = nullptr);

// Whether a reply the driver answers itself came whole: it returned no
// fewer bytes than either the buffer or the header and the payload length
// the header gives. Fields of a reply cut short name and version nothing.
bool MiniportReplyWhole(const RequestBuffer& buffer, uint32_t bytesReturned);

}  // namespace Core::SysMod
