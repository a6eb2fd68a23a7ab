// One download request as its WRITE BUFFER command block states it: the
// mode, buffer id, byte offset and length, comparable and printable.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "sim/request_log.h"

namespace flashtest {

struct Request {
    unsigned mode;
    unsigned bufferId;
    uint32_t offset;
    uint32_t length;
    bool operator==(const Request&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Request& r)
{
    return out << "{mode " << r.mode << ", buffer " << r.bufferId << ", offset " << r.offset << ", length "
               << r.length << "}";
}

// The request a logged WRITE BUFFER command block (10 bytes) states.
inline Request WriteBufferRequest(const sim::RequestRecord& record)
{
    const std::vector<uint8_t>& c = record.cdb;
    return {c.at(1) & 0x1Fu, c.at(2), uint32_t(c.at(3)) << 16 | uint32_t(c.at(4)) << 8 | c.at(5),
            uint32_t(c.at(6)) << 16 | uint32_t(c.at(7)) << 8 | c.at(8)};
}

}  // namespace flashtest
