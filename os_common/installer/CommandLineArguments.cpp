/*
 * Splits the process's wide command line and converts each argument into a buffer of its own. argv
 * returns pointers into those buffers, which remain owned by this object.
 */
#include "os_common/installer/CommandLineArguments.h"

#include "platform/command_line.h"

namespace Ostrel {

namespace {

constexpr int kArgumentBytes = 1024;

struct WideArgumentsDeleter {
    void operator()(LPWSTR* arguments) const { LocalFree(arguments); }
};

} // namespace

CommandLineArguments::CommandLineArguments()
{
    int count = 0;
    // The deleter hands the array back to LocalFree on every path out of the constructor.
    std::unique_ptr<LPWSTR, WideArgumentsDeleter> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!wide) {
        return;
    }
    buffers_.reserve(static_cast<size_t>(count));
    arguments_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        buffers_.push_back(std::make_unique<char[]>(kArgumentBytes));
        char* buffer = buffers_.back().get();
        // A length of -1 converts the wide terminator as well.
        WideCharToMultiByte(CP_ACP, 0, wide.get()[i], -1, buffer, kArgumentBytes, nullptr, nullptr);
        // Whatever a conversion that did not fit left, the text ends here.
        buffer[kArgumentBytes - 1] = '\0';
        // Each pointer targets a heap buffer owned by buffers_, so growing buffers_ never moves
        // the text it points to.
        arguments_.push_back(buffer);
    }
    valid_ = true;
}

} // namespace Ostrel
