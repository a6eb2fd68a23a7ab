#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "os_common/exception_handling/NonCopyable.h"
#include "os_common/file/FileHandler.h"
#include "os_common/logging/FileLogStream.h"
#include "os_common/logging/FunctionLogStream.h"
#include "os_common/logging/OutputLogStream.h"
#include "os_common/logging/PrintInterface.h"
#include "os_dep_windows/synchronization/CommonMutex.h"

// The component's single logger: prints each message to the streams a level
// mask selects and counts flash outcomes for the final summary.
class ComponentLogger : public Ostrel::NonCopyable {
public:
    using HostStream = FunctionLogStream<CommonMutex>;
    using EngineeringLog = FileLogStream<CommonMutex, FileManager::FileHandler>;

    // Level mask bits of print.
    static constexpr int32_t maskHost = 0x01;
    static constexpr int32_t maskEngineeringLog = 0x02;
    static constexpr int32_t maskConsole = 0x04;
    static constexpr int32_t maskError = 0x08;
    static constexpr int32_t maskHostLogAndConsole = 0x10;

    // Flash outcome kinds counted for the summary.
    enum CountKind : int32_t {
        countFailed = 0,
        countSkippedByComponent = 1,
        countSkippedByUser = 2,
        countActivated = 3,
        countRebootNeeded = 4,
        countPowerCycleNeeded = 5,
        countInterrupted = 6,
    };

    ComponentLogger();
    ~ComponentLogger() override = default;

    // Formats and prints to the host callback (0x01), the engineering log
    // (0x02), the console buffer (0x04) and the error buffer (0x08), in that
    // order; 0x10 selects the first three. A stream that throws stops the
    // message there. A null format prints nothing.
    virtual void print(int32_t mask, const char* format, ...) OSTREL_PRINTF_FORMAT(3, 4);

    virtual LogStreamBase* hostStream();
    virtual LogStreamBase* engineeringLog();
    virtual LogStreamBase* console();
    virtual LogStreamBase* errorStream();

    // Counters by kind, under the logger's mutex; a kind not yet counted is 0.
    virtual int32_t addCount(int32_t kind, int32_t n);
    virtual int32_t getCount(int32_t kind);
    // Sets the count to 0 and returns the count before.
    virtual int32_t resetCount(int32_t kind);
    virtual void clearCounts();
    // The summary sentence of the kind's count; empty for a count of 0 or a
    // kind outside 0 to 6.
    virtual std::string summarySentence(int32_t kind);
    // The sentences of kinds 0 to 6 with a non-zero count, joined with "\n".
    virtual std::string getSummary();

    // Deletes the file; false when it does not exist or cannot be deleted.
    static bool deleteFile(const std::string& path);

protected:
    // What the console and the error stream received, kept for the logger's life.
    std::ostringstream consoleBuffer_;
    std::ostringstream errorBuffer_;

private:
    OutputLogStream console_;
    OutputLogStream errorStream_;
    // The terminal streams lock nothing themselves; both threads print here.
    CommonMutex terminalMutex_;
    CommonMutex countersMutex_;
    std::map<int32_t, int32_t> counters_;
    HostStream hostStream_;
    EngineeringLog engineeringLog_;
};
