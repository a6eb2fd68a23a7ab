/*
 * Tells, by exact case-sensitive match, whether a name is one of four file read or write calls.
 */
#include "sim/faults.h"

namespace sim {

bool isFileCallName(const std::string& name) {
    for (const char* call : {"fread", "fwrite", "ReadFile", "WriteFile"}) {
        if (name == call) {
            return true;
        }
    }
    return false;
}

} // namespace sim
