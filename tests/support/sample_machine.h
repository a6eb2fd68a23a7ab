// Where the source tree and the example machine's description are: the
// folder ctest names for the tests, else the one above this file's.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

inline std::filesystem::path SourceDir()
{
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    return source != nullptr ? std::filesystem::path(source)
                             : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

inline std::string SampleMachinePath()
{
    return (SourceDir() / "examples" / "machine" / "machine.json").string();
}

}  // namespace testsupport
