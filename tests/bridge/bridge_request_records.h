// What the simulated machine received and what the bridge's command log
// holds, for the tests of the bridge's command slots: the request records of
// one command name, the log's lines, and a thread that holds the bridge's
// lock while a test calls a slot that must not wait for it.
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os_common/hal/storageApiInterface.h"
#include "platform/testing.h"
#include "platform/thread.h"
#include "sim/request_log.h"

namespace bridgetest {

// The records of one command name since the log was cleared.
inline std::vector<sim::RequestRecord> Requests(const std::string& command)
{
    std::vector<sim::RequestRecord> found;
    for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
        if (record.command == command) found.push_back(record);
    }
    return found;
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int value : values) bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "<thread id>:" as the calling thread's lines begin.
inline std::string ThreadPrefix()
{
    return std::to_string(static_cast<unsigned>(GetCurrentThreadId())) + ":";
}

// Runs `call` on this thread while another thread holds the interface's
// lock; a call that took the lock would never return.
template <class Call>
auto WhileLockedElsewhere(hal::StorageApiInterface& api, Call call)
{
    std::promise<void> locked;
    std::promise<void> done;
    std::thread holder([&] {
        api.lock();
        locked.set_value();
        done.get_future().wait();
        api.unlock();
    });
    locked.get_future().wait();
    auto result = call();
    done.set_value();
    holder.join();
    return result;
}

}  // namespace bridgetest
