#pragma once

#include <cstdint>
#include <string>

#include "os_common/exception_handling/RuntimeExceptionBase.h"
#include "velk/commands/ReplyLengthField.h"

namespace hal {

// Base of every command descriptor: builds the command descriptor block (CDB)
// of one command and says which slice of the caller's data buffer it moves.
class CDBInterface {
public:
    // A builder was given parameters its command cannot carry; the details
    // hold the reason text of the failing check.
    class InvalidCDBParametersException : public RuntimeExceptionBase {
    public:
        InvalidCDBParametersException(std::string file, int32_t line)
            : RuntimeExceptionBase("CDB was created with invalid parameters", std::move(file), line)
        {
        }
    };

    virtual ~CDBInterface() = default;

    // The CDB bytes, or null while the CDB has not been built.
    virtual const uint8_t* getCdb() const = 0;
    virtual uint8_t getOpcode() const = 0;
    // The CDB length in bytes, or 0 while not built.
    virtual uint32_t getCdbLength() const = 0;
    // Number of data bytes this command transfers (0 without data).
    virtual uint64_t getSegmentSize() const { return segmentSize; }
    // Where in the caller's data buffer those bytes begin.
    virtual uint64_t getSegmentOffset() const { return segmentOffset; }
    // Where a reply to this command says how many bytes it holds; without a
    // length field of its own the reply is the whole segment.
    virtual ReplyLengthField getReplyLengthField() const
    {
        return FixedReplyLength(static_cast<uint32_t>(segmentSize));
    }

protected:
    CDBInterface() = default;
    CDBInterface(const CDBInterface&) = default;
    CDBInterface& operator=(const CDBInterface&) = default;

    uint64_t segmentSize = 0;
    uint64_t segmentOffset = 0;
};

} // namespace hal
