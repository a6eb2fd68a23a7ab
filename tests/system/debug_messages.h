// The library's debug-log lines, read back by tests.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "velk/core/DebugLog.h"

namespace systemtest {

class DebugLogMemory : public Common::OutputStream {
public:
    void Write(const char* data, std::uint64_t length) override { text.append(data, length); }
    std::string text;
};

// The messages of the category mask written since the last call, without
// their time stamps. The sink stays registered for the rest of the process
// (one per mask: ask with the same mask every time).
inline std::vector<std::string> debugMessages(int mask) {
    static Common::shared_ptr<DebugLogMemory> sink = [mask] {
        Common::shared_ptr<DebugLogMemory> s(new DebugLogMemory);
        Common::AddDebugLogStream(mask, s);
        return s;
    }();
    std::vector<std::string> lines;
    std::istringstream in(sink->text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line.substr(line.find("] ") + 2));
    }
    sink->text.clear();
    return lines;
}

} // namespace systemtest
