// The library's debug-log lines, read back by tests.
#pragma once

#include <cstdint>
#include <map>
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
// their time stamps. Each mask has a sink of its own, registered on first use
// for the rest of the process.
inline std::vector<std::string> debugMessages(int mask) {
    static std::map<int, Common::shared_ptr<DebugLogMemory>> sinks;
    Common::shared_ptr<DebugLogMemory>& sink = sinks[mask];
    if (!sink) {
        sink = Common::shared_ptr<DebugLogMemory>(new DebugLogMemory);
        Common::AddDebugLogStream(mask, sink);
    }
    std::vector<std::string> lines;
    std::istringstream in(sink->text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line.substr(line.find("] ") + 2));
    }
    sink->text.clear();
    return lines;
}

} // namespace systemtest
