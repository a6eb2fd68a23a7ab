// The records of the machine's request log as the end-to-end tests read
// them: hexadecimal texts as bytes, a payload's CRC-32 as the log writes it,
// whether a request was answered good, and the fields of a record the
// package runs compare.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace e2etest {

// The bytes of a text of hexadecimal digit pairs (a CDB, a payload's head).
inline std::vector<uint8_t> bytesOf(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

// The CRC-32 of the bytes as the log gives a payload's ("0x1a2b3c4d").
inline std::string crcText(const uint8_t* bytes, size_t size)
{
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(::crc32_z(::crc32_z(0, nullptr, 0), bytes, size)));
    return text;
}

// No fault, no system error, and GOOD status where a SCSI status came back.
inline bool answeredGood(const nlohmann::json& record)
{
    return record["fault"].get<std::string>().empty() && record["systemError"].get<uint32_t>() == 0 &&
           (!record.contains("scsiStatus") || record["scsiStatus"].get<int>() == 0);
}

struct Request {
    std::string target;
    std::string command;
    std::vector<uint8_t> cdb;
    uint32_t dataLength = 0;
    std::string dataCrc;  // as crcText gives it
    std::string fault;
    bool succeeded = false;  // answered good
};

inline Request requestOf(const nlohmann::json& record)
{
    Request request;
    request.target = record["target"].get<std::string>();
    request.command = record["command"].get<std::string>();
    request.cdb = bytesOf(record["cdb"].get<std::string>());
    request.dataLength = record["dataOut"]["length"].get<uint32_t>();
    request.dataCrc = record["dataOut"]["crc32"].get<std::string>();
    request.fault = record["fault"].get<std::string>();
    request.succeeded = answeredGood(record);
    return request;
}

} // namespace e2etest
