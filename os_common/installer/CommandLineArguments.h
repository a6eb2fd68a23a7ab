#pragma once

#include <memory>
#include <vector>

namespace Ostrel {

// The process's command line as the component's options take it: split into
// arguments by the system and each argument converted to the ANSI code page
// in a buffer of 1024 bytes. An argument whose conversion does not fit is
// still a string terminated within its buffer.
class CommandLineArguments {
public:
    // Reads the command line; valid() is false when the system cannot split it.
    CommandLineArguments();

    bool valid() const { return valid_; }
    int count() const { return static_cast<int>(arguments_.size()); }
    char** argv() { return arguments_.data(); }

private:
    bool valid_ = false;
    std::vector<std::unique_ptr<char[]>> buffers_;
    std::vector<char*> arguments_;
};

} // namespace Ostrel
