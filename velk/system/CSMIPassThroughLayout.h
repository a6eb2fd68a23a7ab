#pragma once
// Offsets of the CSMI SSP and SMP pass-through buffers, counted from the start
// of the buffer (the 28-byte miniport header included). The SIS controllers
// take the same buffers inside a controller command.

#include <cstddef>

namespace Core::SysMod::CSMILayout {

// SSP pass-through (opcode 24).
constexpr std::size_t SspPhy = 28;
constexpr std::size_t SspPort = 29;
constexpr std::size_t SspConnectionRate = 30;
constexpr std::size_t SspDestination = 32;
constexpr std::size_t SspLogicalUnit = 40;
constexpr std::size_t SspCdbLength = 48;
constexpr std::size_t SspCdb = 52;
constexpr std::size_t SspFlags = 68;
constexpr std::size_t SspDataLength = 96;
constexpr std::size_t SspConnectionStatus = 100;
constexpr std::size_t SspStatus = 101;
constexpr std::size_t SspDataPresent = 104;
constexpr std::size_t SspScsiStatus = 105;
constexpr std::size_t SspResponseLength = 106;  // most significant byte first
constexpr std::size_t SspResponse = 108;
constexpr std::size_t SspResponseSize = 256;
constexpr std::size_t SspDataBytes = 364;
constexpr std::size_t SspData = 368;
constexpr unsigned char SspResponseDataPresent = 2;

// SMP pass-through (opcode 23).
constexpr std::size_t SmpBufferSize = 2092;
constexpr std::size_t SmpPhy = 28;
constexpr std::size_t SmpPort = 29;
constexpr std::size_t SmpDestination = 32;
constexpr std::size_t SmpRequestLength = 40;  // the request frame's length, header included
constexpr std::size_t SmpRequest = 44;  // frame type, function, bytes 2 and 3, then the request bytes
constexpr std::size_t SmpConnectionStatus = 1064;
constexpr std::size_t SmpResponseBytes = 1068;
constexpr std::size_t SmpResponse = 1072;  // frame type, function, result, byte 3, then the response bytes
constexpr std::size_t SmpFrameHeaderSize = 4;
constexpr std::size_t SmpMaxFrameData = 1016;

}  // namespace Core::SysMod::CSMILayout
