// A table of buffer arguments (ATTR_NAME_BUFFER_ADDRESS, ATTR_NAME_BUFFER_SIZE)
// an operation refuses, each with the status and the argument name its run
// ends with.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controller_flash_machine.h"

namespace flashtest {

struct BufferCase {
    std::string address;  // empty: absent
    std::string size;     // empty: absent
    const char* status;
    const char* argument;
};

inline void ExpectBufferCases(const std::vector<BufferCase>& cases,
                              const std::function<Core::OperationReturn(const Arguments&)>& run)
{
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.address + "/" + c.size);
        Arguments arguments;
        if (!c.address.empty()) arguments.emplace_back(ATTR_NAME_BUFFER_ADDRESS, c.address);
        if (!c.size.empty()) arguments.emplace_back(ATTR_NAME_BUFFER_SIZE, c.size);
        const Core::OperationReturn result = run(arguments);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_STATUS), c.status);
        EXPECT_EQ(result.GetAttributeText(ATTR_NAME_ARGUMENT_NAME), c.argument);
    }
}

}  // namespace flashtest
